#pragma once
// The object tree as the benchmarks drive it: items found by their codes.

#include "CTreeLorva10.h"

#include <QStandardItemModel>
#include <QStringList>
#include <QTreeView>

// The item of the tree whose code is keys, or an invalid index.
inline QModelIndex treeItem(CTreeLorva10 &tree, const QStringList &keys)
{
    QStandardItemModel *model = tree.itemModel();
    QModelIndex parent;
    for (int level = 0; level < keys.size(); ++level) {
        const QString code = keys.mid(0, level + 1).join(',');
        QModelIndex found;
        for (int r = 0; r < model->rowCount(parent) && !found.isValid(); ++r)
            if (model->index(r, 1, parent).data().toString() == code)
                found = model->index(r, 0, parent);
        if (!found.isValid())
            return QModelIndex();
        parent = found;
    }
    return parent;
}

// Makes the item of keys the tree's current one.
inline void select(CTreeLorva10 &tree, const QStringList &keys)
{
    tree.TreeView->setCurrentIndex(treeItem(tree, keys));
}
