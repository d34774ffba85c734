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
}

void DSBDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QDoubleSpinBox *>(editor);
    if (!box)
        return;
    const QVariant v = index.model()->data(index, Qt::EditRole);
    box->setValue(cellNumber(v.toString()));
    box->setProperty(kShownValue, box->value());
}

void DSBDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                               const QModelIndex &index) const
{
    auto *box = qobject_cast<NumberSpinBox *>(editor);
    if (!box)
        return;
    box->takeTyped();  // a value typed without Enter counts
    // an editor left at the value it showed keeps the cell's stored text
    // (a value beyond the range or with more decimals than it shows)
    const QVariant shown = box->property(kShownValue);
    if (shown.isValid() && shown.toDouble() == box->value())
        return;
    model->setData(index, numberText(box->value(), m_Decimals), Qt::EditRole);
}

void DSBDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                       const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

QString DSBDelegate::numberText(double value, int decimals)
{
    if (!std::isfinite(value))
        return "0";
    QString text = QString::number(value, 'f', qBound(0, decimals, 15));
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    if (text == "-0")
        text = "0";
    return text;
}

QWidget *NonEditTableColumnDelegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                                  const QModelIndex &) const
{
    return nullptr;
}
