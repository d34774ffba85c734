#include "CTreeImport10.h"

#include "CommandReads.h"
#include "CTreeLorva10.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "RowCheck.h"
#include "SliceRelease.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "WindowBinding.h"
#include "WindowPlace.h"

#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QStandardItemModel>

namespace {

const char *kBranchStyle =
    "QTreeView::branch:has-children:!has-siblings:closed{border-image: none;image:url(:/res/node_branch_close1.png);}"
    "QTreeView::branch:closed:has-children:has-siblings{border-image: none;image:url(:/res/node_branch_close.png);}"
    "QTreeView::branch:open:has-children:!has-siblings{border-image: none; image:url(:/res/node_branch_open1.png);}"
    "QTreeView::branch:open:has-children:has-siblings{border-image: none; image:url(:/res/node_branch_open.png);}"
    "QTreeView::branch:has-siblings:adjoins-item{border-image:url(:/res/branch_more.png)}"
    "QTreeView::branch:!has-children:!has-siblings:adjoins-item{border-image:url(:/res/branch_end.png)}"
    "QTreeView::branch:has-siblings:!adjoins-item{border-image:url(:/res/vline.png)}";

// Working tables the import writes, in the order of the file rows.
struct WorkTable {
    const char *base;
    const char *rowElem;
    const char *rootElem;
    const QStringList *attrs;
};

const WorkTable kWork[] = {
    {"pes", "PES", "net10_PES", &attrPES},
    {"res", "RES", "net10_RES", &attrRES},
    {"zentr", "ZP", "net10_ZP", &attrZP},
    {"fider", "FIDER", "net10_fider", &attrFid},
    {"uch_fid", "UCH_FID", "net10_uch_fid", &attrUchFid},
    {"fider04", "FID04", "net10_Fid04", &attrFid04},
};

// A list in a message: the first `shown` entries, then how many more.
QString listText(const QStringList &items, int shown = 30)
{
    QString text = QStringList(items.mid(0, shown)).join("\n");
    if (items.size() > shown)
        text += "\n… и еще " + QString::number(items.size() - shown);
    return text;
}

QString quoted(const QString &name)
{
    return "«" + (name.size() > 80 ? name.left(80) + "…" : name) + "»";
}

QString keysOf(const QStringList &row, int count)
{
    return QStringList(row.mid(0, count)).join(",");
}

QStringList emptyRow(int size)
{
    QStringList row;
    row.reserve(size);
    for (int j = 0; j < size; ++j)
        row.append(QString());
    return row;
}

} // namespace

CTreeImport10::CTreeImport10(QWidget *parent) : QDialog(parent)
{
    m_pOwner = qobject_cast<Lorva10 *>(parent);
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // opened by a copy that may write; should it lose its lock meanwhile
    viewOnlyWhileReadOnly(this);
    viewOnlyWrites({AddButton});
    placeWindow(this, parent);
    connect(CopyButton, &QPushButton::clicked, this, &CTreeImport10::slot_copyObj);
    connect(AddButton, &QPushButton::clicked, this, &CTreeImport10::slot_addObj);
    CopyButton->setEnabled(false);
    AddButton->setEnabled(false);
    TreeView->setStyleSheet(kBranchStyle);
    m_CopyNpes.clear();
    m_CopyNres.clear();
}

CTreeImport10::~CTreeImport10()
{
    if (m_pOwner && m_pOwner->m_pImport == this)
        m_pOwner->m_pImport = nullptr;
    for (TableRows &rows : m_FileRows)
        releaseInSlices(std::move(rows));
}

bool CTreeImport10::LoadTables(QString file)
{
    for (TableRows &rows : m_FileRows)
        rows.clear();
    for (TableFile &t : m_File)
        t = TableFile();
    m_Uch04 = TableFile();
    // the rows lie in the file as byte ranges; only the enterprises and
    // districts are read for the tree, a copied district's rows when copied
    QVector<TableFile> tables;
    QString error;
    const NetRead status = scanNetFile(file, &tables, &error);
    if (status == NetRead::Missing) {
        ShowWarning("Предупреждение", "Отсутствует файл -" + file);
        LoadTree();
        return true;
    }
    if (status == NetRead::Damaged) {
        // a district read in part would arrive without some of its rows
        ShowWarning("Предупреждение",
                    "Файл модели сети поврежден, данные не прочитаны -" + file + " (" + error + ")");
        LoadTree();
        return true;
    }
    // the exchange file holds the six tables first, in this order
    for (int t = 0; t < FileCount; ++t)
        m_File[t] = tables.value(t);
    m_FileRows[FilePES] = m_File[FilePES].rows();
    m_FileRows[FileRES] = m_File[FileRES].rows();
    // the sections of the 0.4 kV lines are not taken over; they are counted
    // for the message of the addition
    m_Uch04 = tables.value(FileCount);
    LoadTree();
    if (!m_TreeNotes.isEmpty())
        ShowWarning("Предупреждение", "В файле " + file
                                          + " есть объекты, которые нельзя добавить, они не "
                                            "показаны:\n"
                                          + listText(m_TreeNotes));
    return false;
}

bool CTreeImport10::LoadTree()
{
    auto *model = new QStandardItemModel(this);
    model->setColumnCount(2);
    m_TreeNotes.clear();
    // an enterprise or district is offered only under a key it alone holds:
    // a copy takes every row of its keys
    QHash<QString, int> pesCount, resCount;
    for (const QStringList &pes : m_FileRows[FilePES])
        ++pesCount[pes.value(0)];
    const TableRows &res = m_FileRows[FileRES];
    for (const QStringList &r : res)
        ++resCount[r.value(0) + "," + r.value(1)];
    QHash<QString, QVector<int>> districtsOf;
    for (int i = 0; i < res.size(); ++i) {
        const QStringList &r = res[i];
        const QString name = "РЭС " + quoted(r.value(2));
        if (!isObjectKey(r.value(0)) || !isObjectKey(r.value(1)))
            m_TreeNotes << name + ": ключ " + quoted(keysOf(r, 2)) + " не из целых чисел";
        else if (resCount.value(r.value(0) + "," + r.value(1)) > 1)
            m_TreeNotes << name + ": ключ " + keysOf(r, 2) + " повторяется в файле";
        else if (pesCount.value(r.value(0)) != 1)
            m_TreeNotes << name + ": в файле нет ПЭС " + r.value(0)
                               + (pesCount.value(r.value(0)) > 1 ? " с единственным ключом" : "");
        else
            districtsOf[r.value(0)].append(i);
    }
    for (const QStringList &pes : m_FileRows[FilePES]) {
        const QString name = "ПЭС " + quoted(pes.value(1));
        if (!isObjectKey(pes.value(0))) {
            m_TreeNotes << name + ": ключ " + quoted(pes.value(0)) + " не целое число";
            continue;
        }
        if (pesCount.value(pes.value(0)) > 1) {
            m_TreeNotes << name + ": ключ " + pes.value(0) + " повторяется в файле";
            continue;
        }
        auto *item = new QStandardItem(pes.value(1));
        item->setEditable(false);
        auto *code = new QStandardItem(pes.value(0));
        code->setEditable(false);
        for (int i : districtsOf.value(pes.value(0))) {
            auto *dname = new QStandardItem(res[i].value(2));
            dname->setEditable(false);
            auto *dcode = new QStandardItem(res[i].value(0) + "," + res[i].value(1));
            dcode->setEditable(false);
            item->appendRow({dname, dcode});
        }
        model->appendRow({item, code});
    }
    QItemSelectionModel *oldSelection = TreeView->selectionModel();
    TreeView->setModel(model);
    delete oldSelection;
    delete m_pModel;
    m_pModel = model;
    TreeView->header()->hide();
    TreeView->hideColumn(1);
    TreeView->setColumnWidth(0, 120);
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CTreeImport10::TreeView_currentChanged);
    m_Level = 0;
    m_Code.clear();
    CopyButton->setEnabled(false);
    AddButton->setEnabled(false);
    return false;
}

void CTreeImport10::TreeView_currentChanged(const QModelIndex &current, const QModelIndex &)
{
    m_Level = 0;
    CopyButton->setEnabled(false);
    AddButton->setEnabled(false);
    if (!current.isValid())
        return;
    m_Level = current.parent().isValid() ? 1 : 0;
    m_Code = current.sibling(current.row(), 1).data().toString();
    if (m_Level == 1)
        CopyButton->setEnabled(true);
}

void CTreeImport10::slot_copyObj()
{
    const QModelIndex current = TreeView->currentIndex();
    if (m_Level != 1 || !current.isValid())
        return;
    const QStringList keys = m_Code.split(',');
    if (keys.size() != 2)
        return;
    const QString name = current.sibling(current.row(), 0).data().toString();
    if (MsgBox("Сделать копию РЭС «" + name + "»?", "Копирование"))
        return;
    m_CopyNpes = keys[0];
    m_CopyNres = keys[1];
    m_CopyName = name;
    bool copied = false;
    {
        WaitScope wait("Копирование");
        for (int t = FileRES; t < FileCount; ++t) {
            wait.step("Копирование " + name, t - FileRES, FileCount - FileRES);
            m_CopyIndex[t - 1] = m_File[t].rowsOf({m_CopyNpes, m_CopyNres});
        }
        wait.step("Проверка " + name);
        copied = checkCopiedRows();
    }
    if (!copied) {
        for (QVector<int> &copy : m_CopyIndex)
            copy.clear();
        return;
    }
    ShowInfo("Информация", name + " скопирован");
    AddButton->setEnabled(true);
}

bool CTreeImport10::checkCopiedRows()
{
    // keys of the copied centres and feeders, for the rows below them
    QStringList refused;
    m_CopySkipped.clear();
    struct Level {
        int table;       // index into m_CopyIndex
        const char *base;
        int keyCount;    // key columns of its own
        int nameColumn;
        const char *word;
    };
    const Level levels[] = {{0, "res", 2, 2, "РЭС"},       {1, "zentr", 3, 3, "ЦП"},
                            {2, "fider", 4, 4, "фидер"},    {3, "uch_fid", 4, 4, "участок фидера"},
                            {4, "fider04", 5, 5, "линия 0,4 кВ"}};
    QSet<QString> owners[5];  // keys present per level
    qint64 total = 0, done = 0;
    for (const QVector<int> &rows : m_CopyIndex)
        total += rows.size();
    for (const Level &l : levels) {
        QVector<int> &rows = m_CopyIndex[l.table];
        const TableFile &file = m_File[l.table + 1];
        QVector<int> kept;
        kept.reserve(rows.size());
        // the owner of a section is its feeder, of a 0.4 kV line its feeder
        const int ownerKeys = l.table == 3 || l.table == 4 ? 4 : l.keyCount - 1;
        const int ownerLevel = ownerKeys == 4 ? 2 : l.table - 1;
        // decoded a slice at a time (by several threads): a district may be
        // most of a large model
        constexpr int kSlice = 1 << 16;
        for (int from = 0; from < rows.size(); from += kSlice) {
            const QVector<int> which = rows.mid(from, kSlice);
            const TableRows slice = file.rows(which);
            for (int r = 0; r < slice.size(); ++r) {
                const QStringList &row = slice[r];
                if (++done % 4096 == 0)
                    WaitProgress(QString(), done, total);
                const QString what = QString(l.word) + " " + quoted(row.value(l.nameColumn))
                                     + " (" + keysOf(row, l.keyCount) + ")";
                if (l.table > 0 && !owners[ownerLevel].contains(keysOf(row, ownerKeys))) {
                    m_CopySkipped << what + ": в файле нет "
                                         + (ownerKeys == 4 ? QString("фидера ") : QString("ЦП "))
                                         + keysOf(row, ownerKeys);
                    continue;
                }
                // sections have no key of their own among the object keys
                const QString key = keysOf(row, l.keyCount);
                if (l.table != 3) {
                    if (owners[l.table].contains(key)) {
                        refused << what + ": ключ " + key + " повторяется в файле";
                        continue;
                    }
                    owners[l.table].insert(key);
                }
                const QStringList problems = rowValueProblems(l.base, row);
                if (!problems.isEmpty()) {
                    refused << what + ": " + problems.join("; ");
                    continue;
                }
                kept.append(which[r]);
            }
        }
        rows = kept;
    }
    if (!refused.isEmpty()) {
        ShowError("Ошибка", "РЭС " + quoted(m_CopyName) + " не скопирован: в файле "
                                  + QString::number(refused.size())
                                  + " строк с неверными значениями.\n" + listText(refused));
        return false;
    }
    const int uch04 = m_Uch04.rowsOf({m_CopyNpes, m_CopyNres}).size();
    if (uch04 > 0)
        m_CopySkipped << "участки линий 0,4 кВ (" + QString::number(uch04)
                             + "): при добавлении данных не переносятся";
    return true;
}

void CTreeImport10::slot_addObj()
{
    // Read every working table completely before anything is written; its
    // rows are copied as they stand, the district's rows follow them.
    WaitScope wait("Добавление данных");
    TableFile work[FileCount];
    for (int t = 0; t < FileCount; ++t) {
        const WorkTable &w = kWork[t];
        work[t] = TableFile::read(w.base, *w.attrs, w.rowElem);
        reportTableRead(work[t], w.base);
        // the model is changed only with every table read whole (told once)
        if (!commandMayWrite())
            return;
    }

    qlonglong top = 0;
    for (int i = 0; i < work[FilePES].size(); ++i) {
        bool ok = false;
        const qlonglong k = work[FilePES].key(i, 0).toLongLong(&ok);
        if (ok && k > top)
            top = k;
    }
    // nor the number of an enterprise whose window is still open
    top = qMax<qlonglong>(top, heldNumber(NumberKind::Object, {}));
    const QString npes = QString::number(top + 1);
    // the district's rows are carried from the file as bytes, with the new
    // enterprise's key spliced in
    const QStringList newKeys{npes};
    TableRows added[FileCount];  // rows of texts: the enterprise, an empty 0.4 kV line
    QStringList pesRow = emptyRow(attrPES.size());
    pesRow[0] = npes;
    pesRow[1] = "Импорт данных";
    added[FilePES].append(pesRow);
    if (work[FileFID04].size() + m_CopyIndex[FileFID04 - 1].size() == 0)
        added[FileFID04].append(emptyRow(attrFid04.size()));
    // All tables or none; a table that stays empty is left as it was.
    QVector<FileWrite> files;
    QVector<TableDocument> docs;
    for (int t : {FileRES, FilePES, FileZP, FileFID, FileUCH, FileFID04}) {
        const WorkTable &w = kWork[t];
        const QVector<int> &copied =
            t == FilePES ? QVector<int>() : m_CopyIndex[t - 1];
        if (work[t].size() + added[t].size() + copied.size() == 0) {
            ShowWarning("Предупреждение", QString("Пустая таблица -") + w.base);
            continue;
        }
        wait.step(QString("Таблица ") + w.base);
        // a writer of the working table also makes the scan of what it
        // writes, so the next command does not scan the file again
        const bool sameShape = work[t].status() == TableRead::Complete
                               && work[t].attrs() == *w.attrs && work[t].rowElem() == w.rowElem;
        TableWriter writer = sameShape ? TableWriter(work[t], w.rootElem)
                                       : TableWriter(*w.attrs, w.rowElem, w.rootElem);
        // the district's rows end the table: made from the model file's
        // bytes as the table is written, not held here as well
        writer.generateRekeyed(true);
        writer.reserve(qint64(added[t].size()) * 320 + (1 << 16));
        writer.reserveRows(work[t].size() + added[t].size() + copied.size());
        const qint64 rows = work[t].size() + added[t].size() + copied.size();
        qint64 done = 0;
        for (int i = 0; i < work[t].size(); ++i) {
            writer.copyFrom(work[t], i);
            if (++done % 4096 == 0)
                WaitProgress(QString(), done, rows);
        }
        for (int i = 0; i < added[t].size(); ++i)
            writer.row(added[t].at(i));
        for (int i : copied) {
            writer.copyRekeyed(m_File[t], i, newKeys);
            if (++done % 4096 == 0)
                WaitProgress(QString(), done, rows);
        }
        const QString path = Lorva_PATH + w.base + ".xml";
        QString error;
        // written piece by piece: no one copy of the whole table
        const TableDocument doc = writer.finishDocument(&error, path);
        if (!error.isEmpty()) {
            ShowWarning("Предупреждение", writeFailureText(path, error));
            ShowError("Ошибка", "Данные не добавлены. Модель не изменена");
            return;
        }
        files.append(doc.fileWrite(path, Lorva_PATH + w.base + ".bak"));
        docs.append(doc);
    }
    QStringList notRestored;
    if (writeFilesAllOrNone(files, &notRestored)) {
        for (int i = 0; i < files.size(); ++i)
            keepWrittenIndex(files[i].path, docs[i]);
    } else {
        if (notRestored.isEmpty())
            ShowError("Ошибка", "Данные не добавлены. Модель не изменена");
        else
            ShowError("Ошибка", "Данные добавлены не полностью, не восстановлены таблицы: "
                                      + notRestored.join(", "));
        if (!notRestored.isEmpty() && m_pOwner && m_pOwner->m_pTree)
            m_pOwner->m_pTree->LoadTree();
        return;
    }
    QString text = "В созданный ПЭС <Импорт данных> добавлена выбранная информация. "
                   "Перенесите ее в нужное место";
    text += QString("\nДобавлено: РЭС %1, ЦП %2, фидеров %3, участков фидеров %4, линий 0,4 кВ %5.")
                .arg(m_CopyIndex[0].size())
                .arg(m_CopyIndex[1].size())
                .arg(m_CopyIndex[2].size())
                .arg(m_CopyIndex[3].size())
                .arg(m_CopyIndex[4].size());
    if (!m_CopySkipped.isEmpty())
        text += "\nНе добавлено:\n" + listText(m_CopySkipped);
    ShowInfo("Данные импортированы", text);
    if (m_pOwner && m_pOwner->m_pTree)
        m_pOwner->m_pTree->LoadTree();
}
