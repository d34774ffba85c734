/*
 * Ties a view's selection to its current index: one handler hangs on both the current-changed and
 * the selection-changed signal of the selection model and reselects the current row whenever the
 * selection is anything else.
 */
#include "RowHighlight.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

void highlightCurrentRow(QAbstractItemView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    QItemSelectionModel *selection = view->selectionModel();
    auto follow = [selection] {
        const QModelIndex current = selection->currentIndex();
        if (!current.isValid())
            return;
        // a view moved by Ctrl and a key moves its current cell alone
        const QItemSelection now = selection->selection();
        const int columns = current.model()->columnCount(current.parent());
        // The select() below emits selectionChanged and so enters this handler again; finding
        // exactly the current row, full width, ends the recursion.
        if (now.size() == 1 && now[0].top() == current.row() && now[0].bottom() == current.row()
            && now[0].left() == 0 && now[0].right() == columns - 1
            && now[0].parent() == current.parent())
            return;
        selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    QObject::connect(selection, &QItemSelectionModel::currentChanged, view, follow);
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, view, follow);
}
