#include "CTreeImport10.h"

#include "CTreeLorva10.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "WindowPlace.h"

#include <QHash>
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
}

bool CTreeImport10::LoadTables(QString file)
{
    for (TableRows &rows : m_FileRows)
        rows.clear();
    for (TableFile &t : m_File)
        t = TableFile();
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
    LoadTree();
    return false;
}

bool CTreeImport10::LoadTree()
{
    auto *model = new QStandardItemModel(this);
    model->setColumnCount(2);
    QHash<QString, QVector<int>> districtsOf;
    const TableRows &res = m_FileRows[FileRES];
    for (int i = 0; i < res.size(); ++i)
        districtsOf[res[i].value(0)].append(i);
    for (const QStringList &pes : m_FileRows[FilePES]) {
        auto *name = new QStandardItem(pes.value(1));
        name->setEditable(false);
        auto *code = new QStandardItem(pes.value(0));
        code->setEditable(false);
        for (int i : districtsOf.value(pes.value(0))) {
            auto *dname = new QStandardItem(res[i].value(2));
            dname->setEditable(false);
            auto *dcode = new QStandardItem(res[i].value(0) + "," + res[i].value(1));
            dcode->setEditable(false);
            name->appendRow({dname, dcode});
        }
        model->appendRow({name, code});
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
    if (MsgBox("Сделать копию " + name, "Копирование"))
        return;
    m_CopyNpes = keys[0];
    m_CopyNres = keys[1];
    m_CopyName = name;
    for (int t = FileRES; t < FileCount; ++t) {
        m_CopyRows[t - 1] = m_File[t].rows(m_File[t].rowsOf({m_CopyNpes, m_CopyNres}));
    }
    ShowWarning("Информация", name + " скопирован");
    AddButton->setEnabled(true);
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
        if (work[t].status() == TableRead::Incomplete) {
            ShowWarning("Ошибка", QString("Данные не добавлены: таблица %1 прочитана не полностью. "
                                          "Модель не изменена")
                                      .arg(w.base));
            return;
        }
    }

    qlonglong top = 0;
    for (int i = 0; i < work[FilePES].size(); ++i) {
        bool ok = false;
        const qlonglong k = work[FilePES].key(i, 0).toLongLong(&ok);
        if (ok && k > top)
            top = k;
    }
    const QString npes = QString::number(top + 1);
    TableRows added[FileCount];
    QStringList pesRow = emptyRow(attrPES.size());
    pesRow[0] = npes;
    pesRow[1] = "Импорт данных";
    added[FilePES].append(pesRow);
    for (int t = FileRES; t < FileCount; ++t) {
        for (QStringList row : m_CopyRows[t - 1]) {
            row[0] = npes;
            added[t].append(row);
        }
    }
    if (work[FileFID04].size() + added[FileFID04].size() == 0)
        added[FileFID04].append(emptyRow(attrFid04.size()));

    // All tables or none; a table that stays empty is left as it was.
    QVector<FileWrite> files;
    for (int t : {FileRES, FilePES, FileZP, FileFID, FileUCH, FileFID04}) {
        const WorkTable &w = kWork[t];
        if (work[t].size() + added[t].size() == 0) {
            ShowWarning("Предупреждение", QString("Пустая таблица -") + w.base);
            continue;
        }
        wait.step(QString("Таблица ") + w.base);
        TableWriter writer(*w.attrs, w.rowElem, w.rootElem);
        writer.reserve(work[t].bytes() + qint64(added[t].size()) * 320 + (1 << 16));
        for (int i = 0; i < work[t].size(); ++i)
            writer.copyFrom(work[t], i);
        for (const QStringList &row : qAsConst(added[t]))
            writer.row(row);
        const QString path = Lorva_PATH + w.base + ".xml";
        QString error;
        const QByteArray data = writer.finish(&error, path);
        if (!error.isEmpty()) {
            ShowWarning("Предупреждение", "Невозможно создать файл -" + path + " (" + error + ")");
            ShowWarning("Ошибка", "Данные не добавлены. Модель не изменена");
            return;
        }
        files.append({path, data, Lorva_PATH + w.base + ".bak"});
    }
    QStringList notRestored;
    if (!writeFilesAllOrNone(files, &notRestored)) {
        if (notRestored.isEmpty())
            ShowWarning("Ошибка", "Данные не добавлены. Модель не изменена");
        else
            ShowWarning("Ошибка", "Данные добавлены не полностью, не восстановлены таблицы: "
                                      + notRestored.join(", "));
        if (!notRestored.isEmpty() && m_pOwner && m_pOwner->m_pTree)
            m_pOwner->m_pTree->LoadTree();
        return;
    }
    ShowWarning("Информация", "В созданный ПЭС <Импорт данных> добавлена выбранная информация. "
                              "Перенесите ее в нужное место");
    if (m_pOwner && m_pOwner->m_pTree)
        m_pOwner->m_pTree->LoadTree();
}
