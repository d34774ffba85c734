#include "DSBDelegate.h"

#include "NumberEdit.h"

#include <cmath>

double cellNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

DSBDelegate::DSBDelegate(double min, double max, double step, int decimals, QObject *parent)
    : QItemDelegate(parent), m_Min(min), m_Max(max), m_Step(step), m_Decimals(decimals)
{
}

QWidget *DSBDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                   const QModelIndex &) const
{
    // the program's number field: "." and "," alike, a text it cannot take
    // refused with a word
    auto *editor = new NumberSpinBox(parent);
    editor->setDecimals(m_Decimals);  // before the range: the range is rounded to it
    editor->setMinimum(m_Min);
    editor->setMaximum(m_Max);
    editor->setSingleStep(m_Step);
    editor->installEventFilter(const_cast<DSBDelegate *>(this));
    return editor;
}

namespace {
const char *const kShownValue = "lorvaShownValue";
const char *const kShownStored = "lorvaShownStored";
}

void DSBDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<NumberSpinBox *>(editor);
    if (!box)
        return;
    // the cell's number whole, or its text where the editor cannot hold it
    box->showStored(index.model()->data(index, Qt::EditRole).toString());
    box->setProperty(kShownValue, box->value());
    box->setProperty(kShownStored, box->showsStoredText());
}

void DSBDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                               const QModelIndex &index) const
{
    auto *box = qobject_cast<NumberSpinBox *>(editor);
    if (!box)
        return;
    box->takeTyped();  // a value typed without Enter counts
    // an editor left at what it showed keeps the cell's stored text
    const QVariant shown = box->property(kShownValue);
    if (shown.isValid() && shown.toDouble() == box->value()
        && box->property(kShownStored).toBool() == box->showsStoredText())
        return;
    // with the decimals it showed: a cell shown with more keeps them
    model->setData(index, numberText(box->value(), box->decimals()), Qt::EditRole);
}

void DSBDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                       const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

QString DSBDelegate::numberText(double value, int decimals)
{
    return shortNumberText(value, decimals);
}

QWidget *NonEditTableColumnDelegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                                  const QModelIndex &) const
{
    return nullptr;
}
