/*
 * Edits one district's supply centres, their feeders and the transformers with a given energy in
 * three linked tables, and exchanges feeders and transformers with workbooks. LoadVtv reads the
 * district into three models, and buildIndexes maps each centre to its feeders and each feeder to
 * its transformers. Making a centre current sets m_NZP and shows its feeders; making a feeder
 * current sets m_NFID and shows its transformers, so the order centre, feeder, transformer runs
 * through loading and saving alike. Edits and imports change the models, and saveAll writes them
 * to the tables, after which the indexes must be built again because they hold row numbers. The
 * 0.4 kV coefficients take a separate path: Save04 writes them into fider04 at once.
 */
#include "CDlgVvodRES.h"

#include "CommandGuard.h"
#include "CommandReads.h"
#include "DistrictRowsModel.h"
#include "DSBDelegate.h"
#include "FileUtil.h"
#include "HtmlReport.h"
#include "ReportFiles.h"
#include "RowHighlight.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "TableSave.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "WindowPlace.h"
#include "WorkDirLock.h"
#include "XmlGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
const char *kHeaderStyle = "::section{Background-color:rgb(190,190,190)}";

// Columns are found by attribute name, so the lists may be in any order. The tips come second and
// hand the caption back to setHeader together with the tip, because both are set by one call.
void setHeaders(DistrictRowsModel *m, const QList<QPair<QString, QString>> &labels,
                const QList<QPair<QString, QString>> &tips = {})
{
    for (const auto &l : labels)
        m->setHeader(m->attrs().indexOf(l.first), l.second);
    for (const auto &tip : tips) {
        const int c = m->attrs().indexOf(tip.first);
        m->setHeader(c, m->headerData(c, Qt::Horizontal).toString(), tip.second);
    }
}

// Sets the state of every column, hidden or shown, so nothing depends on what the view showed
// before.
void showOnly(QTableView *t, const QStringList &attrs, const QStringList &shown)
{
    for (int c = 0; c < attrs.size(); ++c)
        t->setColumnHidden(c, !shown.contains(attrs[c]));
}

// Sizes the shown columns of a table to the texts of all its model's rows:
// only the rows holding each column's longest texts are measured, not every
// row. Which rows are shown afterwards is left to the caller.
void fitColumnsToAllRows(QTableView *t, DistrictRowsModel *m)
{
    constexpr int kPerColumn = 5;
    const TableRows &held = m->rows();
    QSet<int> measured;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (t->isColumnHidden(c))
            continue;
        QVector<QPair<int, int>> longest;  // (length, row), longest first
        for (int r = 0; r < held.size(); ++r) {
            const int length = c < held[r].size() ? held[r].at(c).size() : 0;
            // Skips a text no longer than the shortest of the five kept. With lengths 9, 7, 7, 5,
            // 3 held, another 3 is passed over, while a 5 goes in after the first 5 and pushes the
            // 3 out.
            if (longest.size() == kPerColumn && length <= longest.last().first)
                continue;
            // The list runs from long to short, hence the reversed comparison: the place found is
            // before the first shorter text, so of equal lengths the earlier row stands first.
            auto at = std::upper_bound(longest.begin(), longest.end(), length,
                                       [](int l, const QPair<int, int> &p) { return l > p.first; });
            longest.insert(at, {length, r});
            if (longest.size() > kPerColumn)
                longest.removeLast();
        }
        for (const auto &p : qAsConst(longest))
            measured.insert(p.second);
    }
    // One row may be among the longest in several columns; the set holds it once. A set has no
    // order, so the rows are sorted back into held order.
    QVector<int> rows(measured.begin(), measured.end());
    std::sort(rows.begin(), rows.end());
    m->show(rows);
    t->resizeColumnsToContents();
}

// A hash of the key cells of a row; rows with equal hashes are compared cell
// by cell (sameKey).
uint keyHash(const QStringList &row, const QVector<int> &columns)
{
    // Cells are trimmed, so " 12" and "12" hash alike, and the position counts, so keys 1, 2 and
    // 2, 1 differ. Every column must exist in the row, since at() does no check for the caller. A
    // table row and a workbook row give equal hashes when their column lists name the same keys in
    // the same order.
    uint h = 0;
    for (int c : columns)
        h = h * 31u + qHash(QStringRef(&row.at(c)).trimmed());
    return h;
}

bool sameKey(const QStringList &a, const QVector<int> &ca, const QStringList &b,
             const QVector<int> &cb)
{
    // Column i of ca is compared with column i of cb, so cb must be at least as long. The cells
    // are compared as text: "7" and "07" are different keys.
    for (int i = 0; i < ca.size(); ++i)
        if (QStringRef(&a.at(ca[i])).trimmed() != QStringRef(&b.at(cb[i])).trimmed())
            return false;
    return true;
}

// Position ties this list to the header below: entry i is the attribute of workbook column i.
// slot_ImportFid counts on keys in 0 to 3 and values in 5 to 9, so a change of order must be made
// in both lists and there.
const QStringList kFidXlsxAttrs{"npes", "nres", "nzp", "nfid", "name",
                                "podkl", "enerp", "ener04", "tg_fid", "k_zapol"};
const QStringList kFidXlsxHeader{"Кодировка npes", "nres", "nzp", "nfid", "название",
                                 "отключено, дней", "энергия", "энергия 0.4", "тангенс", "Кзап"};
// Parallel to the header below. slot_ImportTP uses positions 0 to 3, 5 and 6 as the key and 8 as
// the energy.
const QStringList kTpXlsxAttrs{"npes", "nres", "nzp", "nfid", "name",
                               "nyzln", "nyzlk", "kod_el", "nagr"};
const QStringList kTpXlsxHeader{"Кодировка npes", "nres", "nzp", "nfid", "название",
                                "начало ветви", "конец ветви", "марка", "энергия"};
// The workbook columns of names and brands: every other column holds numbers
// (keys, nodes, days, energies, coefficients), written as number cells.
QVector<int> numberColumnsOf(const QStringList &attrs)
{
    QVector<int> out;
    for (int c = 0; c < attrs.size(); ++c)
        if (attrs[c] != "name" && attrs[c] != "kod_el")
            out << c;
    return out;
}
// The model columns of a workbook's columns, by its header.
const QStringList &attrsOf(const QStringList &header)
{
    // Any header other than the transformers' one is taken as the feeders'.
    return header == kTpXlsxHeader ? kTpXlsxAttrs : kFidXlsxAttrs;
}
const char *kImportTitle = "Загрузка из Xlsx файла";
const char *kExportTitle = "Сохранение в Xlsx файл";

const QString &rowCell(const QStringList &row, int column)
{
    // Returning a reference avoids copying a cell for every row of a district. A missing column or
    // a short row gives this one shared empty text.
    static const QString none;
    return column >= 0 && column < row.size() ? row.at(column) : none;
}

bool isTransformerWithEnergy(const QStringList &row)
{
    // Looked up once for all calls. feederRuns may call this from several threads; C++ makes the
    // first setting of a local static safe among them. The cells are compared untrimmed, so " 2"
    // is not a transformer here.
    static const int tip = attrUchFid.indexOf("tip_el"), tipn = attrUchFid.indexOf("tip_nagr");
    return rowCell(row, tip) == QLatin1String("2") && rowCell(row, tipn) == QLatin1String("1");
}

bool isTransformerWithEnergy(const DistrictRowsModel *m, int row)
{
    // A row number outside the model answers false.
    return row >= 0 && row < m->rows().size() && isTransformerWithEnergy(m->rows().at(row));
}

// Rows of one feeder standing one after another, among those taken.
struct FeederRun {
    QString zp, fid;
    QVector<int> rows;
    // The same "nzp,nfid" form is built in LoadVtv and ShowTr; lookups fail if one of them changes
    // alone.
    QString key() const { return zp + "," + fid; }
};

// The rows `take` accepts, in order, in runs of equal centre and feeder
// cells: the key is made once per run. A district's rows are looked at by
// several threads in slices (each row's cells lie apart in memory).
template <class Take>
QVector<FeederRun> feederRuns(const TableRows &rows, int zpColumn, int fidColumn, Take take)
{
    const int n = rows.size();
    // Small tables are done in one slice; threads are used from threadedRows() rows on.
    const int slices = n >= DistrictRowsModel::threadedRows() ? largeFileThreads() : 1;
    // Each slice fills a vector of its own, so the threads share no list and need no lock. They do
    // share take, which must not change anything common.
    std::vector<QVector<FeederRun>> of(static_cast<size_t>(slices));
    runOnThreads(slices, [&](int s) {
        QVector<FeederRun> &runs = of[size_t(s)];
        // The slices join without gap or overlap: 10 rows in 3 slices are 0-2, 3-5 and 6-9. The
        // product is made in 64 bits, as rows times slice number could exceed an int.
        for (int i = int(qint64(n) * s / slices), to = int(qint64(n) * (s + 1) / slices); i < to;
             ++i) {
            const QStringList &row = rows.at(i);
            if (!take(row))
                continue;
            const QString &zp = rowCell(row, zpColumn), &fid = rowCell(row, fidColumn);
            // A run ends when either cell changes. A feeder whose rows cross a slice border, or
            // lie apart in the file, gives more than one run, so callers must append to what a key
            // already has, not replace it.
            if (runs.isEmpty() || zp != runs.last().zp || fid != runs.last().fid)
                runs.append({zp, fid, {}});
            runs.last().rows.append(i);
        }
    });
    // Joined in slice order, which keeps the row numbers ascending over the whole result.
    QVector<FeederRun> all;
    for (QVector<FeederRun> &runs : of)
        all += std::move(runs);
    return all;
}
} // namespace

CDlgVvodRES::CDlgVvodRES(QWidget *parent) : QDialog(parent), m_pOwner(parent)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    viewOnlyWhileReadOnly(this);
    // the coefficients are written into fider04 at once; the workbooks into the folder
    viewOnlyWrites({VvodKZ, VvodTG, VvodDN, VvodDR, ExportFid, ExportTP});
    placeWindow(this, parent);
    // a command that fails (memory exhausted on a big district, say) ends
    // with a box that says so; the window stays
    auto guarded = [this](void (CDlgVvodRES::*slot)(), const char *what) {
        // The district's name is read when the message is made, not when the button is connected:
        // LoadVtv, which fills m_NameRES, runs only after these connects.
        return guardedSlot(this, slot, [this, what] {
            return QString::fromUtf8(what) + " района «" + m_NameRES + "»";
        });
    };
    const char *coefficient = "записи коэффициентов 0,4 кВ";
    connect(VvodKZ, &QPushButton::clicked, this, guarded(&CDlgVvodRES::slot_saveKZ, coefficient));
    connect(VvodTG, &QPushButton::clicked, this, guarded(&CDlgVvodRES::slot_saveTG, coefficient));
    connect(VvodDN, &QPushButton::clicked, this, guarded(&CDlgVvodRES::slot_saveDN, coefficient));
    connect(VvodDR, &QPushButton::clicked, this, guarded(&CDlgVvodRES::slot_saveDR, coefficient));
    connect(SaveButt, &QPushButton::clicked, this,
            guarded(&CDlgVvodRES::slot_saveVtv, "сохранения данных"));
    connect(ExportFid, &QPushButton::clicked, this,
            guarded(&CDlgVvodRES::slot_ExportFid, "записи фидеров в Xlsx файл"));
    connect(ImportFid, &QPushButton::clicked, this,
            guarded(&CDlgVvodRES::slot_ImportFid, "загрузки фидеров из Xlsx файла"));
    connect(ExportTP, &QPushButton::clicked, this,
            guarded(&CDlgVvodRES::slot_ExportTP, "записи ТП в Xlsx файл"));
    connect(ImportTP, &QPushButton::clicked, this,
            guarded(&CDlgVvodRES::slot_ImportTP, "загрузки ТП из Xlsx файла"));
    LoadVtv();
    tableTR->verticalHeader()->hide();
    // LoadVtv has to come first, as it sets the keys and the name handed over here.
    m_Binding.setObject({m_Npes, m_Nres}, m_NameRES);
    m_Binding.holdsObjectsDownTo = 4;  // centres and feeders, not the 0.4 kV lines
    m_Binding.unsaved = [this] { return hasUnsavedChanges(); };
    m_Binding.save = [this] { return saveAll(); };
    m_Binding.reread = [this] {
        // the district's rows as stored now, in new models
        CurrentObjectScope keys;
        // LoadVtv takes its district from NPES and NRES, which may name another object by now, so
        // this window's own keys are put there for the reading.
        NPES = m_Npes;
        NRES = m_Nres;
        // LoadVtv overwrites the three pointers, so the old models are remembered first. They are
        // deleted last, when the views already have the new ones.
        const QVector<DistrictRowsModel *> old{m_ModelZP, m_ModelFid, m_ModelTR};
        LoadVtv();
        qDeleteAll(old);
    };
    m_Binding.topNumber = [this](NumberKind kind, const QStringList &owner) {
        return heldTop(kind, owner);
    };
}

// Finds the largest number in use among the rows this window holds, edited ones included. The
// length of owner must fit the kind: two keys for a centre's number, three for a feeder's, four
// for a section's key or node. Other combinations, and owners without rows, give 0.
qint64 CDlgVvodRES::heldTop(NumberKind kind, const QStringList &owner) const
{
    qint64 top = 0;
    auto scan = [&](const DistrictRowsModel *m, const QStringList &columns) {
        // A row belongs to the owner when its leading cells equal the owner's keys. Cells that are
        // not whole numbers are passed over, so with "7", "" and "12" the answer is 12.
        for (const QStringList &r : m->rows())
            if (r.mid(0, owner.size()) == owner)
                for (const QString &c : columns) {
                    bool ok = false;
                    const qint64 n = r.value(m->attrs().indexOf(c)).trimmed().toLongLong(&ok);
                    if (ok)
                        top = qMax(top, n);
                }
    };
    if (kind == NumberKind::Object && owner.size() == 2)
        scan(m_ModelZP, {"nzp"});
    else if (kind == NumberKind::Object && owner.size() == 3)
        scan(m_ModelFid, {"nfid"});
    else if (kind == NumberKind::Section && owner.size() == 4)
        scan(m_ModelTR, {"key"});
    else if (kind == NumberKind::Node && owner.size() == 4)
        scan(m_ModelTR, {"nyzln", "nyzlk"});
    return top;
}

// Names a row for messages by the kind of table it belongs to. A section is told with its feeder's
// name, found by the four leading keys; if no held feeder matches, the name stays empty.
QString CDlgVvodRES::describeRow(const TableShape &shape, const QStringList &row) const
{
    auto value = [&](const char *col) { return row.value(shape.attrs.indexOf(col)); };
    if (shape.base == "zentr")
        return "ЦП «" + value("name") + "»";
    if (shape.base == "fider")
        return "фидер «" + value("name") + "»";
    QString feeder;
    for (const QStringList &f : m_ModelFid->rows())
        if (f.mid(0, 4) == row.mid(0, 4)) {
            feeder = f.value(attrFid.indexOf("name"));
            break;
        }
    return (value("tip_el").trimmed() == "2" ? "ТП «" : "участок «") + value("name")
           + "» фидера «" + feeder + "»";
}

// the district window tracks this dialog through a guarded pointer
CDlgVvodRES::~CDlgVvodRES() = default;

bool CDlgVvodRES::ourDistrict(const QStringList &row) const
{
    // no copies of the cells: called for every row of a district
    if (row.size() < 2)
        return row.value(0) == m_Npes && row.value(1) == m_Nres;
    return row.at(0) == m_Npes && row.at(1) == m_Nres;
}

// Reads the district named by NPES and NRES and builds new models, which the three tables then
// show. The steps depend on each other: centres decide which feeders are held, feeders decide
// which sections are, and the indexes need all three models filled. The connections to the
// selection models must follow setModel, which gives each view a new one.
bool CDlgVvodRES::LoadVtv()
{
    WaitScope wait("Ввод информации по центрам питания");
    m_Npes = NPES;
    m_Nres = NRES;
    m_ModelZP = new DistrictRowsModel(attrZP, this);
    m_ModelFid = new DistrictRowsModel(attrFid, this);
    m_ModelTR = new DistrictRowsModel(attrUchFid, this);
    for (QTableView *t : {tableZP, tableFid, tableTR})
        t->horizontalHeader()->setStyleSheet(kHeaderStyle);

    wait.step("Чтение таблицы res");
    const TableRows res = ReadOwnerRows("res", attrRES, "RES", {m_Npes, m_Nres});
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

    wait.step("Чтение таблицы zentr");
    // only the district's rows are decoded
    const QStringList district{m_Npes, m_Nres};
    const TableRows rowsZP = ReadOwnerRows("zentr", attrZP, "ZP", district);
    wait.step("Чтение таблицы fider");
    const TableRows rowsFid = ReadOwnerRows("fider", attrFid, "FIDER", district);
    // Values for a district without centres or feeders; otherwise the loop below and then the
    // current rows replace them.
    m_NFID = "1";
    m_NZP = "1";

    // the district's centres, their feeders, in file order
    QHash<QString, QVector<int>> fidByZp;
    // Row numbers grouped by centre, so the feeder list is gone through once and not again for
    // every centre.
    for (int i = 0; i < rowsFid.size(); ++i)
        if (ourDistrict(rowsFid[i]))
            fidByZp[rowsFid[i].value(2)].append(i);
    TableRows zps, fids;
    QStringList feeders;  // "nzp,nfid" of the feeders held, in their order
    QSet<QString> loadedZP;
    for (const QStringList &zp : rowsZP) {
        if (!ourDistrict(zp))
            continue;
        // A repeated centre row stays in the table; only its feeders are not added a second time.
        // A feeder whose centre is not among these rows is not held at all.
        zps.append(zp);
        m_NZP = zp.value(2);
        if (loadedZP.contains(m_NZP))
            continue;  // a repeated centre shows its feeders once
        loadedZP.insert(m_NZP);
        for (int f : fidByZp.value(m_NZP)) {
            const QStringList &fid = rowsFid[f];
            fids.append(fid);
            m_NFID = fid.value(3);
            const QString key = m_NZP + "," + m_NFID;
            if (m_LoadedFid.contains(key))
                continue;
            m_LoadedFid.insert(key);
            feeders << key;
        }
    }

    wait.step("Чтение таблицы uch_fid");
    // Of the held feeders' sections only the transformers with a given
    // energy are held (the rows the table shows, exports and imports; the
    // save merges onto the file, so the others stay as it holds them); of
    // the others only what a workbook row would name them by. Most of a big
    // file may be the district's: read in one pass, not indexed.
    const int nyzln = attrUchFid.indexOf("nyzln"), nyzlk = attrUchFid.indexOf("nyzlk");
    OwnerRowFilter filter;
    // These six columns, in this order, are what slot_ImportTP hashes from a workbook row when it
    // looks into m_OtherSections. The two lists must change together or no section would be
    // recognised there.
    filter.hashColumns = {0, 1, 2, 3, nyzln, nyzlk};
    const QSet<QString> &loaded = m_LoadedFid;
    filter.choose = [&loaded](const QStringList &u) {
        // Sections of feeders that are not held are passed over. Of the held feeders, a
        // transformer with a given energy is kept as a row, and any other section leaves only its
        // hash.
        if (!loaded.contains(rowCell(u, 2) + "," + rowCell(u, 3)))
            return OwnerRowFilter::Pass;
        return isTransformerWithEnergy(u) ? OwnerRowFilter::Keep : OwnerRowFilter::Note;
    };
    TableRows rowsUch = ReadOwnerRowsInOnePass("uch_fid", attrUchFid, "UCH_FID", district, &filter);
    m_OtherSections = std::move(filter.noted);
    // importRows looks a hash up by binary search, which needs the list sorted.
    std::sort(m_OtherSections.begin(), m_OtherSections.end());

    // each feeder's sections in the order of the feeders
    wait.step("Отбор строк района");
    QHash<QString, QVector<int>> uchByFid;
    // Sections of one feeder may stand in several places of the file; their runs are collected
    // under one key in file order.
    for (const FeederRun &run : feederRuns(rowsUch, 2, 3, [](const QStringList &) { return true; }))
        uchByFid[run.key()] += run.rows;
    QVector<int> uchOrder;
    uchOrder.reserve(rowsUch.size());
    for (const QString &key : qAsConst(feeders))
        uchOrder += uchByFid.value(key);
    // each section row is taken once: the rows move, and stay where they are
    // when the file already holds them in this order
    TableRows uchs;
    // If the order wanted is 0, 1, 2 and so on to the last row, the whole table is moved in one
    // go. An order such as 2, 0, 1, or one that leaves rows out, is built row by row.
    bool inPlace = uchOrder.size() == rowsUch.size();
    for (int i = 0; inPlace && i < uchOrder.size(); ++i)
        inPlace = uchOrder[i] == i;
    if (inPlace) {
        uchs = std::move(rowsUch);
    } else {
        uchs.reserve(uchOrder.size());
        for (int u : qAsConst(uchOrder))
            uchs.append(std::move(rowsUch[u]));
    }
    // The rows have been moved out; this frees the emptied list before the models are filled.
    rowsUch = TableRows();
    m_ModelZP->setRows(zps);
    m_ModelFid->setRows(fids);
    m_ModelTR->setRows(uchs);
    uchs = TableRows();
    // Needs the models' rows, and must come before a centre is made current, which already looks
    // into the indexes.
    buildIndexes();
    tableZP->setModel(m_ModelZP);
    tableFid->setModel(m_ModelFid);
    tableTR->setModel(m_ModelTR);
    // the highlighted centre and feeder are the current ones, whose feeders
    // and transformers the tables below show
    for (QTableView *t : {tableZP, tableFid, tableTR})
        highlightCurrentRow(t);
    m_ModelZP->showAll();

    setHeaders(m_ModelZP,
               {{"npes", "1"}, {"nres", "2"}, {"nzp", "3"}, {"name", "Название ЦП"},
                {"dnzp", "ДН ЦП"}, {"ener_stor", "Отпуск с шин ЦП"}, {"tg_zp", "Tg"},
                {"unom", "Uном"}, {"umax", "Uмах"}, {"umin", "Uмин"}, {"k_zapol", "Кзап"},
                {"k_for", "Кфор"}, {"k_min", "Кмин"}, {"tip_ras", "Тип расчета"},
                {"nom_graf", "Номер граф"}},
               {{"dnzp", "Диспетчерский номер ЦП"}});
    setHeaders(m_ModelFid,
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
    setHeaders(m_ModelTR,
               {{"npes", "npes"}, {"nres", "nres"}, {"nzp", "nzp"}, {"nfid", "nfid"},
                {"name", "Комментарий"}, {"name1", "Комментарий-2"}, {"nyzln", "Начало"},
                {"nyzlk", "Конец"}, {"tip_el", "Тип"}, {"kod_el", "Элемент"}, {"dl", "Длина"},
                {"tip_nagr", "Тип нагрузки"}, {"nagr", "Нагрузка, МВт·ч"}, {"tg_tp", "Tg ТП"},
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

    // the current centre and feeder follow the tables' current rows,
    // however they move (keys, mouse)
    connect(tableZP->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { slot_RowChanged(i.row(), i.column()); });
    connect(tableFid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { slot_FiderRowChanged(i.row(), i.column()); });
    connect(m_ModelZP, &DistrictRowsModel::edited, this, &CDlgVvodRES::slot_ZPChanged);
    connect(m_ModelFid, &DistrictRowsModel::edited, this, &CDlgVvodRES::slot_FidChanged);
    connect(m_ModelTR, &DistrictRowsModel::edited, this, &CDlgVvodRES::slot_TRChanged);
    // the columns fit every centre and the feeders of every centre, not
    // only the first one's
    fitColumnsToAllRows(tableZP, m_ModelZP);
    m_ModelZP->showAll();
    // This leaves only the measured feeders in the view. With a centre to show, making it current
    // below replaces them with that centre's feeders.
    fitColumnsToAllRows(tableFid, m_ModelFid);
    tableTR->resizeColumnsToContents();
    // Starts the chain connected above: slot_RowChanged sets m_NZP and shows the feeders, then
    // slot_FiderRowChanged sets m_NFID and shows the transformers. The index lies in the name
    // column because the first columns are hidden.
    if (m_ModelZP->rowCount() > 0)
        tableZP->setCurrentIndex(m_ModelZP->index(0, attrZP.indexOf("name")));

    // The ranges given here limit more than typing: importColumn reads them back from the view, so
    // a workbook value is accepted within the same bounds. Columns of one kind share a delegate.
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

// Maps keys to row numbers in the models, the form DistrictRowsModel::show takes. The numbers
// become wrong when setRows replaces the rows, so this must run again after that. The centre's
// number alone is key enough, since only one district is held.
void CDlgVvodRES::buildIndexes()
{
    m_FidByZp.clear();
    m_TrByFid.clear();
    const int fzp = attrFid.indexOf("nzp");
    for (int r = 0; r < m_ModelFid->rows().size(); ++r)
        m_FidByZp[m_ModelFid->text(r, fzp)].append(r);
    const int tzp = attrUchFid.indexOf("nzp"), tfid = attrUchFid.indexOf("nfid");
    // The runs come in row order and are appended, so a feeder's transformers keep the order of
    // the model.
    for (const FeederRun &run : feederRuns(m_ModelTR->rows(), tzp, tfid,
                                           [](const QStringList &u) {
                                               return isTransformerWithEnergy(u);
                                           }))
        m_TrByFid[run.key()] += run.rows;
}

void CDlgVvodRES::slot_RowChanged(int row, int)
{
    // row counts the shown rows, while text() wants the number among the held ones. A negative
    // answer, as when no row is current, leaves the centre as it was.
    const int held = m_ModelZP->heldRow(row);
    if (held < 0)
        return;
    m_NZP = m_ModelZP->text(held, attrZP.indexOf("nzp"));
    ShowFider();
}

void CDlgVvodRES::ShowFider()
{
    // showing other rows leaves the feeder table without a current row
    m_ModelFid->show(m_FidByZp.value(m_NZP));
    // Setting the current row runs slot_FiderRowChanged and through it ShowTr. A centre without
    // feeders has no such row, so ShowTr is called directly; its key, say "5,2" with the feeder
    // number left from before, then has no entry and the transformer table is emptied.
    if (m_ModelFid->rowCount() > 0)
        tableFid->setCurrentIndex(m_ModelFid->index(0, attrFid.indexOf("name")));
    else
        ShowTr();
}

void CDlgVvodRES::slot_FiderRowChanged(int row, int)
{
    // Replacing the shown rows can leave no current feeder; m_NFID then keeps its value until
    // ShowFider picks a row.
    const int held = m_ModelFid->heldRow(row);
    if (held < 0)
        return;
    m_nRowFid = row;
    m_NFID = m_ModelFid->text(held, attrFid.indexOf("nfid"));
    ShowTr();
}

void CDlgVvodRES::ShowTr()
{
    // A feeder without transformers has no entry in the index, which gives an empty list and an
    // empty table.
    m_ModelTR->show(m_TrByFid.value(m_NZP + "," + m_NFID));
    tableTR->resizeColumnsToContents();
}

void CDlgVvodRES::slot_ZPChanged(int, int) { m_bChangedZP = true; }
void CDlgVvodRES::slot_FidChanged(int, int) { m_bChangedFid = true; }
void CDlgVvodRES::slot_TRChanged(int, int) { m_bChangedTR = true; }

bool CDlgVvodRES::hasUnsavedChanges() const
{
    return m_ModelZP->unsaved() || m_ModelFid->unsaved() || m_ModelTR->unsaved();
}

// Gathers the changed tables, writes them in one call and puts what the file then holds back into
// the models. Returns true also when nothing had been changed, so a caller that saves before
// closing can go on.
bool CDlgVvodRES::saveAll()
{
    // the rows of a district deleted elsewhere (or of another model) stay here
    if (!m_Binding.mayWrite())
        return false;
    struct Part {
        bool changed;
        DistrictRowsModel *model;
        TableShape shape;
    };
    // The order is owners before what they own. Centres, feeders and sections each bring the shape
    // that describes their table.
    const Part parts[] = {{m_bChangedZP, m_ModelZP, TableShape::zentr()},
                          {m_bChangedFid, m_ModelFid, TableShape::fider()},
                          {m_bChangedTR, m_ModelTR, TableShape::uchFid()}};
    QVector<TableEdits> tables;
    QVector<DistrictRowsModel *> models;
    for (const Part &p : parts) {
        if (!p.changed)
            continue;
        RowEdits e;
        // The snapshot beside the current rows lets the save tell the user's changes from changes
        // made in the file by others.
        e.snapshot = p.model->snapshot();
        e.current = p.model->rows();
        e.origin.resize(e.current.size());
        // Row i now is row i of the snapshot: this window changes cells but neither adds, deletes
        // nor moves rows, so the mapping is the plain count.
        for (int i = 0; i < e.origin.size(); ++i)
            e.origin[i] = i;
        // the question speaks of the columns and rows as the tables show them
        QHash<int, QString> captions;
        for (int c = 0; c < p.shape.attrs.size(); ++c) {
            const QString h = p.model->headerData(c, Qt::Horizontal).toString();
            // Columns without a caption are left out of the map.
            if (!h.isEmpty())
                captions.insert(c, h);
        }
        // Copied for the lambda, which is kept in tables beyond this turn of the loop.
        const TableShape shape = p.shape;
        tables.append({p.shape, e, captions,
                       [this, shape](const QStringList &row) { return describeRow(shape, row); }});
        models.append(p.model);
    }
    if (tables.isEmpty()) {
        ShowInfo("Информация", "Данные сохранены");
        return true;
    }
    WaitScope wait("Сохранение");
    wait.step("Запись таблиц района");
    SaveOptions options;
    options.writer = "окно «" + windowTitle() + "»";
    const QVector<SaveResult> results = saveTableRowsTogether(tables, options);
    bool ok = true;
    const RowEdits *sectionsWritten = nullptr;
    for (int i = 0; i < results.size(); ++i) {
        const SaveResult &r = results[i];
        // A table whose edits turned out to change nothing counts as a success.
        if (r.outcome != SaveOutcome::Saved && r.outcome != SaveOutcome::NothingToSave) {
            ok = false;
            continue;
        }
        // the table shows what the file holds now
        TableRows now;
        now.reserve(r.stored.size());
        for (int k = 0; k < r.stored.size(); ++k) {
            // Progress is told once in 65536 rows, which keeps its cost away from the copying.
            if ((k & 0xFFFF) == 0xFFFF)
                WaitProgress(QString(), k, r.stored.size());
            // A row that is no longer in the file is left out, so the model can have fewer rows
            // than before and row numbers shift.
            if (r.inFile.value(k))
                now.append(r.stored[k]);
        }
        models[i]->setRows(now);
        // Points into tables, which is not changed any more and lives until the announcement
        // below.
        if (r.outcome == SaveOutcome::Saved && models[i] == m_ModelTR)
            sectionsWritten = &tables[i].edits;
    }
    if (ok) {
        // the same centre and feeder stay current, as far as they are still there
        const QString nzp = m_NZP, nfid = m_NFID;
        buildIndexes();
        m_ModelZP->showAll();
        // the shown row whose cell in column holds text, made current
        auto makeCurrent = [](QTableView *t, DistrictRowsModel *m, const char *column,
                              const QString &text) {
            // Goes through the shown rows, so the centre must be made current before its feeder
            // can be found. The first match is taken.
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->text(m->heldRow(r), m->column(column)) == text) {
                    t->setCurrentIndex(m->index(r, m->column("name")));
                    return true;
                }
            return false;
        };
        // If the centre is gone, no slot runs, and the feeder table is filled here so that it does
        // not keep row numbers from before the save.
        if (!makeCurrent(tableZP, m_ModelZP, "nzp", nzp))
            ShowFider();
        makeCurrent(tableFid, m_ModelFid, "nfid", nfid);
    }
    // open section tables and scheme editors of the feeders whose rows were
    // written read them again
    if (sectionsWritten)
        TableEvents::announceChanged("uch_fid", 4, *sectionsWritten, this);
    if (ok)
        ShowInfo("Информация", "Данные сохранены");
    return ok;
}

void CDlgVvodRES::slot_saveVtv()
{
    // MsgBox answers true when the user declines.
    if (MsgBox("Сохранить изменения?", "Сохранение"))
        return;
    saveAll();
}

// QDialog sends both the Esc key and the window's close button here, so this one check covers
// every way the user can close the window.
void CDlgVvodRES::reject()
{
    if (!mayCloseWithChildren(this))
        return;
    QDialog::reject();
}

// Writes one coefficient into the fider04 rows of the current centre, or of the whole district
// when checkBox is ticked. It reads the table, changes one column and saves at once, apart from
// the models and saveAll. False means that the value was not stored.
bool CDlgVvodRES::Save04(int column, double value)
{
    if (refusedWhileReadOnly(groupBox->title()))
        return false;
    // Two decimals, so 0.5 is stored as "0.50".
    const QString text = QString::number(value, 'f', 2);
    CommandReads reads(groupBox->title());
    const TableFile file = TableFile::read(TableShape::fider04());
    reportTableRead(file, "fider04");
    // written only onto a whole read of the table (told once)
    if (!commandMayWrite())
        return false;
    if (file.size() == 0) {
        ShowWarning("Предупреждение", "Пустая таблица -fider04");
        return false;
    }
    // the lines of the centre (or of the district) get the value, nothing
    // else; only their rows are decoded
    QStringList owner{m_Npes, m_Nres};
    if (!checkBox->isChecked())
        owner << m_NZP;
    const TableRows lines = file.rows(file.rowsOf(owner));
    TrackedRows tracked(TableShape::fider04());
    tracked.load(lines);
    // A row too short for the column, or a column of -1 from an unknown attribute, is left
    // unchanged.
    for (QStringList &r : tracked.rows())
        if (column >= 0 && column < r.size())
            r[column] = text;
    return reportSaved(tracked.save());
}

void CDlgVvodRES::slot_saveKZ() { Save04(attrFid04.indexOf("k_zap"), SpinKZ->value()); }
void CDlgVvodRES::slot_saveTG() { Save04(attrFid04.indexOf("tg"), SpinTG->value()); }
void CDlgVvodRES::slot_saveDN() { Save04(attrFid04.indexOf("d_n"), SpinDN->value()); }
void CDlgVvodRES::slot_saveDR() { Save04(attrFid04.indexOf("d_rasp"), SpinDR->value()); }

// Export and import both take the path from here, so an import finds the workbook the export
// wrote. The name follows the district's name.
QString CDlgVvodRES::fidXlsxPath() const
{
    return pathInFolder(QDir(Lorva_PATH).absolutePath(),
                        fileNameWithSuffix(m_NameRES, " - фидера.xlsx"));
}

QString CDlgVvodRES::tpXlsxPath() const
{
    return pathInFolder(QDir(Lorva_PATH).absolutePath(), fileNameWithSuffix(m_NameRES, " - ТП.xlsx"));
}

// Asks before an existing workbook is written into, then collects the rows, writes them and
// reports the count. The rows come from a function so that a refused export does not spend time
// gathering them. Its first row must be the header.
void CDlgVvodRES::exportRows(const QString &path,
                             const std::function<QVector<QStringList>()> &collect,
                             const QString &what, const QVector<int> &numberColumns)
{
    // refused before the question
    if (refusedWhileReadOnly(kExportTitle))
        return;
    // the user may have edited the workbook since: written into only on
    // request (something else at its name is refused by the writer, which
    // must read it first)
    if (QFileInfo(path).isFile()
        && MsgBox("Файл «" + QFileInfo(path).fileName()
                      + "» уже есть в рабочей папке; его могли изменить после прошлой "
                        "выгрузки.\nЗаписать в него "
                      + what
                      + "? Строки листа с данными будут заменены, строки ниже них очищены; "
                        "другие листы и столбцы правее данных останутся.\n«Нет» — файл не "
                        "изменится.",
                  kExportTitle))
        return;
    bool ok = false;
    int written = 0;
    {
        WaitScope wait(kExportTitle);
        wait.step("Отбор строк");
        QVector<QStringList> rows = collect();
        wait.step("Запись файла " + QFileInfo(path).fileName());
        ok = SaveXlsx(path, rows, numberColumns);
        // The header row is not counted: 241 rows written are reported as 240.
        written = rows.size() - 1;
        // the rows of a large district take a while to free
        for (int freed = 0; !rows.isEmpty(); ++freed) {
            // Freed one by one from the end, so that progress can be told after every 4096 rows
            // while the wait window is still up. The count was taken before, as rows is empty
            // afterwards.
            rows.removeLast();
            if ((freed & 0xFFF) == 0xFFF)
                WaitProgress(QString());
        }
    }
    if (ok)
        ShowInfo("Информация", "Данные сохранены в файл " + path + "\nЗаписано строк: "
                                      + QString::number(written) + " (" + what + ")");
}

void CDlgVvodRES::slot_ExportFid()
{
    exportRows(fidXlsxPath(), [this] {
        QVector<QStringList> rows{kFidXlsxHeader};
        QVector<int> cols;
        // The model columns in workbook order. A short row gives empty cells, so every row written
        // has as many cells as the header.
        for (const QString &a : kFidXlsxAttrs)
            cols << attrFid.indexOf(a);
        // Takes the rows of the model, which include edits not saved yet and the feeders of all
        // centres, not just those in view.
        for (const QStringList &r : m_ModelFid->rows()) {
            QStringList v;
            for (int c : qAsConst(cols))
                v << r.value(c);
            rows << v;
        }
        return rows;
    }, "фидеры района", numberColumnsOf(kFidXlsxAttrs));
}

void CDlgVvodRES::slot_ExportTP()
{
    exportRows(tpXlsxPath(), [this] {
        QVector<QStringList> rows{kTpXlsxHeader};
        QVector<int> cols;
        for (const QString &a : kTpXlsxAttrs)
            cols << attrUchFid.indexOf(a);
        const int count = m_ModelTR->rows().size();
        for (int r = 0; r < count; ++r) {
            if ((r & 0xFFF) == 0)
                WaitProgress(QString(), r, count);
            // An edited row may have stopped being a transformer with a given energy since it was
            // loaded, so the kind is checked again here.
            if (!isTransformerWithEnergy(m_ModelTR, r))
                continue;
            QStringList v;
            for (int c : qAsConst(cols))
                v << m_ModelTR->text(r, c);
            rows << v;
        }
        return rows;
    }, "трансформаторы района с заданной энергией", numberColumnsOf(kTpXlsxAttrs));
}

namespace {
QString columnLetter(int index)
{
    QString s;
    // Counts in letters without a zero, hence the n - 1: index 8 gives "I", 25 gives "Z" and 26
    // gives "AA".
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar('A' + (n - 1) % 26));
    return s;
}

QString limitText(double v)
{
    // Cuts trailing zeros and a point left bare: 0.050 becomes "0.05" and 2.000 becomes "2", while
    // 99999.999 stays.
    return QString::number(v, 'f', 3).remove(QRegularExpression("\\.?0+$"));
}

// Two texts of one number ("1711.9" and "1711.900").
bool sameNumber(const QString &a, const QString &b)
{
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    // Texts that are not numbers, empty ones included, are never the same number, so callers must
    // compare such texts themselves. With x finite and equal to y, y needs no check of its own.
    return okA && okB && std::isfinite(x) && x == y;
}

// "5, 6, 9" (the first ones of a long list)
QString rowList(const QVector<int> &rows)
{
    // With 35 rows the first 20 are listed, followed by the total of 35.
    const int shown = 20;
    QStringList out;
    for (int i = 0; i < rows.size() && i < shown; ++i)
        out << QString::number(rows[i]);
    QString text = out.join(", ");
    if (rows.size() > shown)
        text += " … (всего " + QString::number(rows.size()) + ")";
    return text;
}
} // namespace

// out is filled in either case; its rows are meant for use only after true. On failure the user
// has already been told why.
bool CDlgVvodRES::readWorkbook(const QString &path, const QStringList &header, XlsxRows *out)
{
    *out = ReadXlsxRows(path, header.size(), header);
    if (out->status == XlsxRows::Ok)
        return true;
    ShowError("Ошибка", XlsxReadError(out->status, path, out->reason));
    return false;
}

// Checks the cells to be imported and lists all bad ones in a single message, so one bad value
// keeps the whole workbook out. rows holds indexes into x.rows; the message uses x.rowNumbers, the
// numbers seen in the sheet.
bool CDlgVvodRES::checkValues(const QString &path, const XlsxRows &x, const QVector<int> &rows,
                              const QVector<ImportColumn> &checked)
{
    QStringList bad;
    for (int i : rows) {
        for (const ImportColumn &c : checked) {
            const QString &text = x.rows[i][c.part];
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (ok && std::isfinite(v) && v >= c.min && v <= c.max)
                continue;
            bad << "лист «" + x.sheet + "», строка " + QString::number(x.rowNumbers[i])
                       + ", столбец " + columnLetter(c.part) + " (" + c.header + "): «" + text
                       + "», допустимо число от " + limitText(c.min) + " до " + limitText(c.max);
        }
    }
    if (bad.isEmpty())
        return true;
    // With 45 bad values, 30 are listed and the last line speaks of 15 more.
    const int shown = 30;
    QString text = "Данные из файла " + path + " не загружены: в нем " + QString::number(bad.size())
                   + " неверных значений.\n" + QStringList(bad.mid(0, shown)).join("\n");
    if (bad.size() > shown)
        text += "\n… и еще " + QString::number(bad.size() - shown);
    ShowError("Ошибка", text);
    return false;
}

CDlgVvodRES::ImportColumn CDlgVvodRES::importColumn(const QTableView *t, const DistrictRowsModel *m,
                                                    const char *attr, int part,
                                                    const QString &header) const
{
    ImportColumn c;
    c.part = part;
    c.header = header;
    // The limits come from the column's editor, so an import accepts what could be typed. A column
    // without such a delegate keeps the limits ImportColumn starts with.
    if (const auto *d = qobject_cast<const DSBDelegate *>(t->itemDelegateForColumn(m->column(attr)))) {
        c.min = d->minimum();
        c.max = d->maximum();
    }
    return c;
}

// Matches workbook rows to held rows by key, checks the values, writes them into the model and
// reports every row it did not take. keyColumns (model) and keyParts (workbook) are parallel
// lists; targets pairs a workbook column with a model column. kind, if given, limits the rows that
// can be matched, and others holds sorted hashes of sections not held. Nothing is written to the
// stored tables here.
void CDlgVvodRES::importRows(const QString &path, const XlsxRows &x, DistrictRowsModel *m,
                             const QVector<int> &keyColumns, const QVector<int> &keyParts,
                             const QVector<QPair<int, int>> &targets, const QTableView *view,
                             const QStringList &header, const QString &what,
                             const QVector<int> *kind, const QString &otherKind,
                             const QVector<quint64> *others)
{
    WaitScope wait(kImportTitle);
    // the held rows a workbook row may name, by their keys: every held row,
    // or only those of the kind the export writes
    const TableRows &held = m->rows();
    const int width = m->attrs().size();
    auto index = [&](const QVector<int> *rows) {
        QMultiHash<uint, int> byKey;
        const int n = rows ? rows->size() : held.size();
        byKey.reserve(n);
        // inserted backwards: a key's rows are then found in held order
        for (int k = n - 1; k >= 0; --k) {
            const int r = rows ? rows->at(k) : k;
            // keyHash and sameKey read cells without a bounds check, so rows shorter than the
            // table are not offered.
            if (held[r].size() >= width)
                byKey.insert(keyHash(held[r], keyColumns), r);
        }
        return byKey;
    };
    auto find = [&](const QMultiHash<uint, int> &byKey, const QStringList &cells,
                    QVector<int> *rows) {
        const uint h = keyHash(cells, keyParts);
        // Entries with one hash lie together in the QMultiHash, so the walk stops at the first
        // other hash. sameKey sorts out different keys that happen to share it.
        for (auto it = byKey.constFind(h); it != byKey.constEnd() && it.key() == h; ++it)
            if (sameKey(held[*it], keyColumns, cells, keyParts))
                rows->append(*it);
    };
    const QMultiHash<uint, int> byKey = index(kind);

    QVector<int> taken, noKey, foreign, unknown, wrongKind;
    // One list for each workbook row, by its index. A key held twice puts both rows in the list,
    // and both get the value.
    QVector<QVector<int>> targetsOf(x.rows.size());
    for (int i = 0; i < x.rows.size(); ++i) {
        if (i % 4096 == 0)
            wait.step("Сопоставление строк", i, x.rows.size());
        const QStringList &cells = x.rows[i];
        bool complete = true;
        // One empty key cell is enough to set the row aside, before any lookup.
        for (int p : keyParts)
            complete = complete && !cells[p].isEmpty();
        if (!complete) {
            noKey << x.rowNumbers[i];
            continue;
        }
        // Both workbooks begin with npes and nres, so these two cells tell another district's row
        // without a lookup.
        if (cells[0] != m_Npes || cells[1] != m_Nres) {
            foreign << x.rowNumbers[i];
            continue;
        }
        QVector<int> &rows = targetsOf[i];
        find(byKey, cells, &rows);
        if (rows.isEmpty()) {
            // Holds indexes for now, as the second lookup needs the cells; both branches below
            // turn them into sheet row numbers.
            unknown << i;
            continue;
        }
        taken << i;
    }
    // a row whose keys name a held row of another kind (a line section by
    // its nodes) is told apart from one that names nothing
    if (kind && !unknown.isEmpty()) {
        // The index over all held rows is built only when some row was not found, since a clean
        // workbook does not need it.
        const QMultiHash<uint, int> all = index(nullptr);
        QVector<int> left, named;
        for (int i : qAsConst(unknown)) {
            named.clear();
            find(all, x.rows[i], &named);
            if (named.isEmpty() && others) {
                QStringList cells;
                for (int p : keyParts)
                    cells << x.rows[i][p];
                // The key cells are hashed in the order of keyParts, which has to match the order
                // used when the sections were noted in LoadVtv.
                if (std::binary_search(others->begin(), others->end(), textsHash(cells)))
                    named << -1;
            }
            (named.isEmpty() ? left : wrongKind) << x.rowNumbers[i];
        }
        unknown = left;
    } else {
        for (int &i : unknown)
            i = x.rowNumbers[i];
    }
    // what is taken is checked whole before anything changes
    QVector<ImportColumn> checked;
    // Checks go by the same targets as the writing below, so no column can be written unchecked.
    for (const auto &t : targets)
        checked << importColumn(view, m, m->attrs()[t.second].toLatin1().constData(), t.first,
                                header[t.first]);
    // Returns before the first setText, so a refused workbook leaves the model as it was.
    if (!checkValues(path, x, taken, checked))
        return;
    int changed = 0, done = 0;
    for (int i : qAsConst(taken)) {
        if ((done++ & 0x3FF) == 0)
            wait.step("Запись значений", done, taken.size());
        // a copy of its own: the workbook's texts, read by several threads,
        // are freed with it, not kept scattered by the rows' cells
        for (int r : targetsOf[i])
            for (const auto &t : targets) {
                const QString &v = x.rows[i][t.first];
                // a number cell reads as its shortest text: the same number
                // keeps the text the table holds ("1711.900")
                if (sameNumber(v, m->text(r, t.second)))
                    continue;
                // setText's answer is added as 0 or 1, so the report counts changed values, not
                // rows. A value written into two held rows with the same key can count twice.
                changed += m->setText(r, t.second, QString(v.constData(), v.size()));
            }
    }

    // the cells of the other columns are not taken: a value changed there
    // (a brand, a name) is named, never dropped without a word
    QVector<QPair<int, int>> other;  // workbook column, model column
    // Collects the columns that are neither key nor target: the name for feeders, the name and the
    // brand for transformers.
    for (int part = 0; part < header.size(); ++part) {
        const int column = m->attrs().indexOf(attrsOf(header).value(part));
        bool used = column < 0 || keyParts.contains(part);
        for (const auto &t : targets)
            used = used || t.first == part;
        if (!used)
            other.append({part, column});
    }
    QStringList untaken;
    int untakenCount = 0;
    for (int i : qAsConst(taken)) {
        for (const auto &o : qAsConst(other)) {
            const QString cell = x.rows[i][o.first].trimmed();
            // Every taken row has at least one held row, so first() is valid. With several, the
            // comparison is made with the first.
            const QString held = m->text(targetsOf[i].first(), o.second).trimmed();
            if (cell == held || sameNumber(cell, held))
                continue;
            // Every difference is counted, but only the first 20 are written out; the count less
            // the list gives the "and more" line.
            if (++untakenCount <= 20)
                untaken << "- лист «" + x.sheet + "», строка " + QString::number(x.rowNumbers[i])
                               + ", столбец " + columnLetter(o.first) + " (" + header[o.first]
                               + "): «" + cell + "», в программе «" + held + "»";
        }
    }
    QString text = "Прочитан файл " + path + ", лист «" + x.sheet + "»: строк с данными "
                   + QString::number(x.rows.size()) + ".\nПринято строк: "
                   + QString::number(taken.size()) + " (" + what + "), изменено значений: "
                   + QString::number(changed) + ".";
    if (untakenCount > 0) {
        text += "\nНе загружены значения столбцов, которые загрузка не берет (их меняют в "
                "программе): "
                + QString::number(untakenCount) + ":\n" + untaken.join("\n");
        if (untakenCount > untaken.size())
            text += "\n… и еще " + QString::number(untakenCount - untaken.size());
    }
    // Each data row ended in exactly one list, so these four and the taken rows add up to
    // x.rows.size(). Blank rows are not in x.rows and are added apart: 100 rows with 97 taken and
    // 2 blank ones give 5 skipped.
    const int skipped = noKey.size() + foreign.size() + unknown.size() + wrongKind.size();
    if (skipped == 0 && x.blankRows == 0) {
        text += "\nПропущенных строк нет.";
    } else {
        text += "\nПропущено строк: " + QString::number(skipped + x.blankRows) + ":";
        if (x.blankRows > 0)
            text += "\n- пустых строк: " + QString::number(x.blankRows);
        if (!foreign.isEmpty())
            text += "\n- строк другого предприятия или района (не " + m_Npes + ", " + m_Nres
                    + "), не загружены: " + QString::number(foreign.size()) + ", строки "
                    + rowList(foreign);
        if (!unknown.isEmpty())
            text += "\n- строк, коды которых не найдены в районе: " + QString::number(unknown.size())
                    + ", строки " + rowList(unknown);
        if (!wrongKind.isEmpty())
            text += "\n- строк, коды которых указывают " + otherKind + ": "
                    + QString::number(wrongKind.size()) + ", строки " + rowList(wrongKind);
        if (!noKey.isEmpty())
            text += "\n- строк с незаполненным кодом: " + QString::number(noKey.size())
                    + ", строки " + rowList(noKey);
    }
    // a warning only where something was not taken
    if (skipped + x.blankRows + untakenCount > 0)
        ShowWarning(kImportTitle, text);
    else
        ShowInfo(kImportTitle, text);
}

// Reads the feeders' workbook and puts its values into the model after the user agrees. They reach
// the stored table only when the window is saved.
void CDlgVvodRES::slot_ImportFid()
{
    if (MsgBox("Загрузить информацию из Xlsx файла?", kImportTitle))
        return;
    const QString path = fidXlsxPath();
    XlsxRows x;
    {
        WaitScope wait(kImportTitle);
        wait.step("Чтение файла " + QFileInfo(path).fileName());
        // An unreadable workbook ends the import here, before any row of the model is touched.
        if (!readWorkbook(path, kFidXlsxHeader, &x))
            return;
    }
    QVector<QPair<int, int>> targets;
    // Workbook columns 5 to 9: podkl, enerp, ener04, tg_fid and k_zapol. The name in column 4 is
    // compared and reported but not taken.
    for (int part = 5; part < 10; ++part)
        targets.append({part, attrFid.indexOf(kFidXlsxAttrs[part])});
    importRows(path, x, m_ModelFid, {0, 1, 2, 3}, {0, 1, 2, 3}, targets, tableFid, kFidXlsxHeader,
               "фидеры");
}

void CDlgVvodRES::slot_ImportTP()
{
    if (MsgBox("Загрузить информацию из Xlsx файла?", kImportTitle))
        return;
    const QString path = tpXlsxPath();
    XlsxRows x;
    {
        WaitScope wait(kImportTitle);
        wait.step("Чтение файла " + QFileInfo(path).fileName());
        if (!readWorkbook(path, kTpXlsxHeader, &x))
            return;
    }
    // Parallel to the workbook columns {0, 1, 2, 3, 5, 6} passed below. A transformer has no
    // number of its own in the workbook, so the feeder's keys and its two nodes name it.
    const QVector<int> keys{0, 1, 2, 3, attrUchFid.indexOf("nyzln"), attrUchFid.indexOf("nyzlk")};
    // only the rows the export writes: transformers with a given energy
    QVector<int> kind;
    // The index is a hash without an order, so the row numbers are sorted; importRows then finds
    // rows with equal keys in held order.
    for (const QVector<int> &rows : qAsConst(m_TrByFid))
        kind += rows;
    std::sort(kind.begin(), kind.end());
    importRows(path, x, m_ModelTR, keys, {0, 1, 2, 3, 5, 6}, {{8, attrUchFid.indexOf("nagr")}},
               tableTR, kTpXlsxHeader, "участки", &kind,
               "участок другого вида (не трансформатор с заданной энергией)", &m_OtherSections);
}
