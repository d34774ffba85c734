#pragma once
// Cell editors of the data-entry tables.
#include <QItemDelegate>

// A numeric cell edited through the program's number field (NumberSpinBox,
// report/NumberEdit.h) with a fixed range, step and number of decimals. The
// editor shows the cell's number whole (more decimals where the cell has
// them) or, beyond the range, the cell's text; an edited cell holds the
// shortest decimal text of the field's value with the decimals shown ("120",
// "0.443"); an editor closed at what it showed (a typed text it refused
// included) leaves the cell's text as it was.
class DSBDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    DSBDelegate(double min, double max, double step, int decimals, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    double minimum() const { return m_Min; }
    double maximum() const { return m_Max; }
    double singleStep() const { return m_Step; }
    int decimals() const { return m_Decimals; }

    // value rounded to decimals, as the shortest decimal text without exponent
    static QString numberText(double value, int decimals);

private:
    double m_Min;
    double m_Max;
    double m_Step;
    int m_Decimals;
};

// A column whose cells open no editor.
class NonEditTableColumnDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

// The number in a cell text: a text that is no finite number counts 0.
double cellNumber(const QString &text);
