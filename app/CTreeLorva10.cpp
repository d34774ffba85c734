/*
 * Builds a four-level object tree from four flat tables and keeps the buttons around it in step
 * with the selection. Each row holds an editable name in column 0 and, in hidden column 1, the
 * comma-joined keys of the object and its ancestors; this code identifies an object across
 * reloads, which replace the whole model. Selecting a row stores its level and code, and
 * updateControls derives the state of the controls from these, the open windows and the copied
 * object. Before a level window opens or a rename is written, setKeysFromCode splits the code into
 * the shared keys that such work relies on.
 */
#include "CTreeLorva10.h"
#include "ViewOnly.h"

#include "ObjectOps.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QStandardItemModel>

namespace {

const int kSavedNameRole = Qt::UserRole + 1;  // the name as stored in the table

// Returns a reference so that setDefaultLevelWindowFactory can assign through it. The level
// indexes the array unchecked, so callers must keep it within 0 to 3.
CTreeLorva10::LevelWindowFactory &defaultFactory(int level)
{
    static CTreeLorva10::LevelWindowFactory factories[4];
    return factories[level];
}

// Key of a row's parent for grouping; the separator cannot occur in a key.
QString groupKey(const QStringList &row, int n)
{
    // With n = 2 the row {"1", "12", "5"} gives "1" and "12" joined by the separator; without it,
    // the parents "1","12" and "11","2" would both read "112" and share their children.
    return row.mid(0, n).join(QChar(0x1f));
}

// Stores row numbers, not rows, under the first n keys. LoadTree can then look up the children of
// a parent instead of scanning the table for each one. A row whose parent keys match no loaded
// parent is never looked up and so does not appear in the tree.
QHash<QString, QVector<int>> groupByParent(const TableRows &rows, int n)
{
    QHash<QString, QVector<int>> groups;
    groups.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        groups[groupKey(rows[i], n)].append(i);
    return groups;
}

// Expects level + 1 keys followed by the name: at level 1 the row {"3", "7", "North"} gives the
// name "North" and the code "3,7". A row that is too short gets an empty name. The items have no
// owner until they are appended to a model.
QList<QStandardItem *> makeRow(const QStringList &row, int level)
{
    auto *name = new QStandardItem(row.value(level + 1));
    // The name is kept twice: the text changes with an edit, while this role holds the last stored
    // name, by which onItemChanged recognises a real change and undoes a refused one.
    name->setData(row.value(level + 1), kSavedNameRole);
    auto *code = new QStandardItem(row.mid(0, level + 1).join(","));
    code->setEditable(false);
    return {name, code};
}

// Counts the ancestors: 0 for an enterprise, 3 for a feeder. An invalid index also gives 0, so
// validity has to be checked separately.
int depthOf(const QModelIndex &index)
{
    int level = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    return level;
}

// The first four rules draw the open and closed markers, the last three the connecting lines. The
// marker rules clear border-image so that a line picture does not show behind the marker.
const char *kBranchStyle =
    "QTreeView::branch:has-children:!has-siblings:closed{border-image: none;image:url(:/res/node_branch_close1.png);}"
    "QTreeView::branch:closed:has-children:has-siblings{border-image: none;image:url(:/res/node_branch_close.png);}"
    "QTreeView::branch:open:has-children:!has-siblings{border-image: none; image:url(:/res/node_branch_open1.png);}"
    "QTreeView::branch:open:has-children:has-siblings{border-image: none; image:url(:/res/node_branch_open.png);}"
    "QTreeView::branch:has-siblings:adjoins-item{border-image:url(:/res/branch_more.png)}"
    "QTreeView::branch:!has-children:!has-siblings:adjoins-item{border-image:url(:/res/branch_end.png)}"
    "QTreeView::branch:has-siblings:!adjoins-item{border-image:url(:/res/vline.png)}";

// Shows an object's whole name as a tooltip where the tree cuts it.
class NameTipDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString name = index.data().toString();
        QStyleOptionViewItem opt = option;
        // Fills in the text, font and icon of this item; the style needs them to work out where
        // the text lies in the cell.
        initStyleOption(&opt, index);
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        // Text scrolled out of the viewport counts as cut, not only text too long for its column.
        const QRect visible = textRect.intersected(view->viewport()->rect());
        // Six pixels of allowance are added: a name 116 pixels wide in 120 visible ones gets a
        // tip, since 122 exceeds 120.
        if (opt.fontMetrics.horizontalAdvance(name) + 6 > visible.width()) {
            // escaped: a name holding markup shows as typed
            QToolTip::showText(event->globalPos(),
                               Qt::convertFromPlainText(name, Qt::WhiteSpaceNormal),
                               view->viewport(), option.rect);
        } else {
            // Removes a tip still showing from a row visited before.
            QToolTip::hideText();
        }
        return true;
    }
};

} // namespace

CTreeLorva10::CTreeLorva10(QWidget *parent) : QWidget(parent)
{
    for (int level = 0; level < 4; ++level)
        m_factories[level] = defaultFactory(level);
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    move(0, 30);
    connect(FindButton, &QPushButton::clicked, this, &CTreeLorva10::slot_Find);
    // Enter in the search field searches as "Найти" does
    connect(LineFind, &QLineEdit::returnPressed, this, &CTreeLorva10::slot_Find);
    connect(DelButton, &QPushButton::clicked, this, &CTreeLorva10::slot_delObj);
    connect(AddButton, &QPushButton::clicked, this, &CTreeLorva10::slot_addObj);
    connect(CopyButton, &QPushButton::clicked, this, &CTreeLorva10::slot_copyObj);
    connect(AddLow, &QPushButton::clicked, this, &CTreeLorva10::slot_addLowObj);
    connect(InsertButton, &QPushButton::clicked, this, &CTreeLorva10::slot_InsertObj);
    connect(VxodButton, &QPushButton::clicked, this, &CTreeLorva10::slot_Vxod);
    connect(ChangeButton, &QPushButton::clicked, this, &CTreeLorva10::slot_ChangeObj);
    connect(SortButton, &QPushButton::clicked, this, &CTreeLorva10::slot_SortObj);
    // The tips and the edit triggers are saved before LoadTree, because it calls updateControls,
    // which overwrites both. Saved later, a read-only tip could be taken for a button's own.
    for (QAbstractButton *b : editingButtons())
        m_Tips.insert(b, b->toolTip());
    m_EditTriggers = TreeView->editTriggers();
    LoadTree();
    TreeView->setStyleSheet(kBranchStyle);
    // The view does not take ownership of a delegate; the parent given here deletes it.
    TreeView->setItemDelegateForColumn(0, new NameTipDelegate(TreeView));
    m_CopyKeys.clear();
}

CTreeLorva10::~CTreeLorva10()
{
    // Close the level windows while the tree is still whole: their
    // destructors call back into it.
    m_destroying = true;
    // A window already closed has left a null pointer, and deleting null does nothing. Callbacks
    // from the others still clear their pointers, but m_destroying makes updateControls return
    // before it touches a control.
    for (int level = 0; level < 4; ++level)
        delete windowOf(level).data();
}

// Returns a reference so that callers can assign or clear the pointer. Any level outside 0 to 2
// yields the feeder window, so a level from outside must be range-checked first.
QPointer<QWidget> &CTreeLorva10::windowOf(int level)
{
    switch (level) {
    case 0:
        return m_pDlgPES;
    case 1:
        return m_pDlgRES;
    case 2:
        return m_pDlgZP;
    default:
        return m_pDlgFID;
    }
}

const QPointer<QWidget> &CTreeLorva10::windowOf(int level) const
{
    return const_cast<CTreeLorva10 *>(this)->windowOf(level);
}

QWidget *CTreeLorva10::levelWindow(int level) const
{
    return level >= 0 && level < 4 ? windowOf(level).data() : nullptr;
}

void CTreeLorva10::setLevelWindowFactory(int level, LevelWindowFactory factory)
{
    if (level < 0 || level > 3)
        return;
    m_factories[level] = std::move(factory);
    // The entry button depends on the factory of the current level, so its state is worked out
    // again.
    updateControls();
}

void CTreeLorva10::setDefaultLevelWindowFactory(int level, LevelWindowFactory factory)
{
    if (level >= 0 && level < 4)
        defaultFactory(level) = std::move(factory);
}

bool CTreeLorva10::LoadTree()
{
    // the user's place: the branches open now are opened again
    QSet<QString> expanded;
    if (m_pModel) {
        // A std::function, since the lambda has to call itself by name.
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < m_pModel->rowCount(parent); ++r) {
                const QModelIndex index = m_pModel->index(r, 0, parent);
                // Only open branches are entered, so a branch left open beneath a collapsed one is
                // not remembered.
                if (m_pModel->hasChildren(index) && TreeView->isExpanded(index)) {
                    expanded.insert(m_pModel->index(r, 1, parent).data().toString());
                    walk(index);
                }
            }
        };
        walk(QModelIndex());
    }
    auto *model = new QStandardItemModel(this);
    // The key columns come first and the name last, the order makeRow and groupKey count on. Each
    // deeper table adds one key.
    const TableRows pes = ReadShablonXML("pes", {"npes", "name"}, "PES");
    const TableRows res = ReadShablonXML("res", {"npes", "nres", "name"}, "RES");
    const TableRows zp = ReadShablonXML("zentr", {"npes", "nres", "nzp", "name"}, "ZP");
    const TableRows fid = ReadShablonXML("fider", {"npes", "nres", "nzp", "nfid", "name"}, "FIDER");
    // children by the keys of their parent, each group in file order
    const QHash<QString, QVector<int>> resOf = groupByParent(res, 1);
    const QHash<QString, QVector<int>> zpOf = groupByParent(zp, 2);
    const QHash<QString, QVector<int>> fidOf = groupByParent(fid, 3);

    QStandardItem *root = model->invisibleRootItem();
    // Walks down by key prefix: a zentr row with keys 1, 2, 5 lands under the res row 1, 2, which
    // lies under the pes row 1, and gets the code "1,2,5".
    for (const QStringList &p : pes) {
        QList<QStandardItem *> pRow = makeRow(p, 0);
        for (int r : resOf.value(groupKey(p, 1))) {
            QList<QStandardItem *> rRow = makeRow(res[r], 1);
            for (int z : zpOf.value(groupKey(res[r], 2))) {
                WaitProgress(QString());
                QList<QStandardItem *> zRow = makeRow(zp[z], 2);
                for (int f : fidOf.value(groupKey(zp[z], 3)))
                    zRow[0]->appendRow(makeRow(fid[f], 3));
                // Children hang on the column 0 item, the one whose children a tree view shows. A
                // row is appended after its own children are in place, and its items then belong
                // to the parent.
                rRow[0]->appendRow(zRow);
            }
            pRow[0]->appendRow(rRow);
        }
        root->appendRow(pRow);
    }

    // setModel gives the view a new selection model and does not delete the old one, so it is
    // fetched here beforehand and deleted once the view has switched.
    QItemSelectionModel *oldSelection = TreeView->selectionModel();
    QStandardItemModel *oldModel = m_pModel;
    TreeView->setModel(model);
    m_pModel = model;
    delete oldSelection;
    delete oldModel;
    TreeView->header()->hide();
    TreeView->setColumnHidden(1, true);
    TreeView->setColumnWidth(0, 120);
    // Both connections are made at each load, because the selection model and the model are new;
    // the earlier connections ended with the deleted objects.
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CTreeLorva10::TreeView_currentChanged);
    connect(model, &QStandardItemModel::itemChanged, this, &CTreeLorva10::onItemChanged);
    if (!expanded.isEmpty()) {
        std::function<void(const QModelIndex &)> open = [&](const QModelIndex &parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                // Matching by code lets a branch reopen though its index is new. A code no longer
                // in the tables simply matches nothing.
                if (model->hasChildren(index)
                    && expanded.contains(model->index(r, 1, parent).data().toString())) {
                    TreeView->expand(index);
                    open(index);
                }
            }
        };
        open(QModelIndex());
    }
    // The item of m_Level and m_Code may be gone: commands wait for a new selection.
    m_hasCurrent = false;
    updateControls();
    return false;
}

void CTreeLorva10::Refresh(bool enable)
{
    m_enabled = enable;
    updateControls();
}

void CTreeLorva10::levelWindowDestroyed(int level, QWidget *window)
{
    if (level < 0 || level > 3)
        return;
    QPointer<QWidget> &slot = windowOf(level);
    // The pointer is cleared only if it still refers to the window being destroyed; another window
    // registered for this level stays known.
    if (slot == window)
        slot = nullptr;
    updateControls();
}

// Works out every control from the current state, so it can be called after any change, in any
// order. The read-only part must stay last, as it overrides what the earlier lines enabled.
void CTreeLorva10::updateControls()
{
    if (m_destroying)
        return;
    // An open enterprise or district window works on the current keys: nothing
    // may change the tree or the keys under it.
    const bool blocked = !m_enabled || m_pDlgPES || m_pDlgRES;
    const bool selected = m_hasCurrent && !blocked;
    TreeView->setEnabled(!blocked);
    LineFind->setEnabled(!blocked);
    FindButton->setEnabled(!blocked);
    // on an empty tree "add" creates the first enterprise
    AddButton->setEnabled(selected || (!blocked && isEmptyTree()));
    DelButton->setEnabled(selected);
    AddLow->setEnabled(selected);
    CopyButton->setEnabled(selected && m_Level >= 1);
    SortButton->setEnabled(selected && m_Level >= 1);
    // The range check comes before the array access, and a factory counts as true only when one is
    // set.
    VxodButton->setEnabled(selected && m_Level >= 0 && m_Level < 4 && m_factories[m_Level]);
    // a copy is kept until it is pasted: where it does not fit, the buttons
    // say what to select
    const bool fits = selected && m_pasteArmed && pasteFits();
    InsertButton->setEnabled(fits);
    ChangeButton->setEnabled(fits);
    const QString hint = m_pasteArmed && !fits && !blocked ? pasteHint() : QString();
    // All tips go back to their own text first, or a paste hint or read-only tip from an earlier
    // state would linger.
    for (QAbstractButton *b : editingButtons())
        b->setToolTip(m_Tips.value(b));
    if (!hint.isEmpty()) {
        InsertButton->setToolTip(hint);
        ChangeButton->setToolTip(hint);
    }
    // a copy that may only look changes nothing: no command that would is
    // offered (the tool tips say why), no name opens for editing
    const QString readOnly = viewOnlyToolTip();
    if (!readOnly.isEmpty()) {
        for (QAbstractButton *b : editingButtons()) {
            b->setEnabled(false);
            b->setToolTip(readOnly);
        }
    }
    TreeView->setEditTriggers(readOnly.isEmpty() ? m_EditTriggers
                                                 : QAbstractItemView::NoEditTriggers);
}

// Saving the tips and the read-only lock both run over this list: an editing button left out of it
// would stay usable in read-only mode. Search and entry are absent because they remain available
// there.
QList<QAbstractButton *> CTreeLorva10::editingButtons() const
{
    return {AddButton, AddLow, DelButton, CopyButton, InsertButton, ChangeButton, SortButton};
}

void CTreeLorva10::TreeView_currentChanged(const QModelIndex &current, const QModelIndex &)
{
    m_Level = 0;
    // When nothing is current, m_Code keeps its last value, so m_hasCurrent decides whether the
    // code may be used.
    m_hasCurrent = false;
    if (current.isValid()) {
        m_Level = depthOf(current);
        m_Code = current.sibling(current.row(), 1).data().toString();
        m_hasCurrent = true;
    }
    updateControls();
}

// A code must have exactly level + 1 parts: at level 2, "1,4,9" sets NPES to 1, NRES to 4 and NZP
// to 9, while NFID keeps its former value. "1,4" at that level brings a warning and false, with no
// key changed. At level 0 the code is taken whole, without a check.
bool CTreeLorva10::setKeysFromCode(int level, const QString &code)
{
    if (level == 0) {
        NPES = code;
        return true;
    }
    const QStringList parts = code.split(',');
    if (parts.size() != level + 1) {
        static const char *texts[] = {"", "Неверная кодировка РЭС", "Неверная кодировка ЦП",
                                      "Неверная кодировка фидера"};
        ShowWarning("Предупреждение", texts[qBound(1, level, 3)]);
        return false;
    }
    NPES = parts[0];
    NRES = parts[1];
    if (level >= 2)
        NZP = parts[2];
    if (level >= 3)
        NFID = parts[3];
    return true;
}

bool CTreeLorva10::modifyTree()
{
    return !setKeysFromCode(m_Level, m_Code);
}

bool CTreeLorva10::isEmptyTree() const
{
    return !m_pModel || m_pModel->rowCount() == 0;
}

QModelIndex CTreeLorva10::indexOfCode(const QString &code) const
{
    if (!m_pModel || code.isEmpty())
        return QModelIndex();
    // a code begins with the codes of the item's ancestors: only their
    // branches are searched
    std::function<QModelIndex(const QModelIndex &)> find = [&](const QModelIndex &parent) {
        for (int r = 0; r < m_pModel->rowCount(parent); ++r) {
            const QString c = m_pModel->index(r, 1, parent).data().toString();
            if (c == code)
                return m_pModel->index(r, 0, parent);
            // The comma matters: the search for "12,3" must not enter the branch "1", though
            // "12,3" begins with that character.
            if (code.startsWith(c + ',')) {
                const QModelIndex below = find(m_pModel->index(r, 0, parent));
                // If the branch holds no match, the loop goes on to the rows after it.
                if (below.isValid())
                    return below;
            }
        }
        return QModelIndex();
    };
    return find(QModelIndex());
}

QStringList CTreeLorva10::childCodes(const QString &parentCode) const
{
    QStringList codes;
    if (!m_pModel)
        return codes;
    const QModelIndex parent = parentCode.isEmpty() ? QModelIndex() : indexOfCode(parentCode);
    // An unknown code has to stop here: its invalid index stands for the root, and the enterprises
    // would be listed as its children.
    if (!parentCode.isEmpty() && !parent.isValid())
        return codes;
    for (int r = 0; r < m_pModel->rowCount(parent); ++r)
        codes << m_pModel->index(r, 1, parent).data().toString();
    return codes;
}

QString CTreeLorva10::parentCode() const
{
    const QModelIndex parent = TreeView->currentIndex().parent();
    return parent.isValid() ? parent.sibling(parent.row(), 1).data().toString() : QString();
}

bool CTreeLorva10::selectCode(const QString &code)
{
    const QModelIndex index = indexOfCode(code);
    if (!index.isValid())
        return false;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        TreeView->expand(p);
    // This triggers TreeView_currentChanged, which sets m_Level and m_Code and updates the
    // buttons.
    TreeView->setCurrentIndex(index);
    TreeView->scrollTo(index);
    return true;
}

QString CTreeLorva10::currentName() const
{
    const QModelIndex index = TreeView->currentIndex();
    return index.sibling(index.row(), 0).data().toString();
}

void CTreeLorva10::slot_Vxod()
{
    UROV = m_Level;
    pNameRas.clear();
    if (!setKeysFromCode(m_Level, m_Code))
        return;
    QPointer<QWidget> &window = windowOf(m_Level);
    if (window) {
        // an open window is shown again as it is
        window->show();
        window->raise();
        window->activateWindow();
    } else if (m_factories[m_Level]) {
        QWidget *w = m_factories[m_Level](m_Code, this);
        if (!w)
            return;
        window = w;
        // The level is copied for the lambda because m_Level follows the selection and may differ
        // by the time the window is destroyed.
        const int level = m_Level;
        connect(w, &QObject::destroyed, this, [this, level] {
            windowOf(level) = nullptr;
            updateControls();
        });
        w->show();
    }
    // With an enterprise or district window now open, this call locks the tree; the destroyed
    // handler above unlocks it again.
    updateControls();
}

void CTreeLorva10::slot_Find()
{
    const QString text = LineFind->text();
    // The hits are collected anew at each press, over collapsed branches too, so no index outlives
    // a reload or a rename.
    QVector<QModelIndex> hits;
    // depth first: an object before its children, siblings in order
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        const int rows = m_pModel->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = m_pModel->index(r, 0, parent);
            if (index.data().toString().contains(text, Qt::CaseInsensitive))
                hits.append(index);
            walk(index);
        }
    };
    walk(QModelIndex());
    // The same text steps on to the next hit and wraps round: with three hits the positions run 0,
    // 1, 2, 0. The match ignores case but this comparison does not, so retyping the text in
    // another case starts again from the first hit.
    if (text == m_FindText) {
        // the hits may have become fewer since the last press
        if (++m_FindPos >= hits.size())
            m_FindPos = 0;
    } else {
        m_FindText = text;
        m_FindPos = 0;
    }
    if (hits.isEmpty())
        return;
    const QModelIndex hit = hits[m_FindPos];
    for (QModelIndex p = hit.parent(); p.isValid(); p = p.parent())
        TreeView->expand(p);
    TreeView->setCurrentIndex(hit);
    TreeView->scrollTo(hit);
}

void CTreeLorva10::onItemChanged(QStandardItem *item)
{
    // Storing the name or restoring the text below changes the item and signals again; m_renaming
    // keeps that from starting a second update.
    if (m_renaming || !item || item->column() != 0)
        return;
    const QString name = item->text();
    if (name == item->data(kSavedNameRole).toString())
        return;
    // The edited item itself: the edit may be committed by selecting another row.
    const QModelIndex index = item->index();
    const int level = depthOf(index);
    const QString code = index.sibling(index.row(), 1).data().toString();
    if (!setKeysFromCode(level, code))
        return;
    m_renaming = true;
    // Zero means the update succeeded. Renaming "A" to "B" then makes "B" the saved name; any
    // other result puts "A" back on screen.
    if (UpdateObj(level, name, NPES, NRES, NZP, NFID) == 0)
        item->setData(name, kSavedNameRole);
    else
        item->setText(item->data(kSavedNameRole).toString());
    m_renaming = false;
}
