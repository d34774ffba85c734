#pragma once
// The controls of a level window bound to the cells of its object's table
// row. A control shows the stored text of its cell (a number whole, with the
// decimals it has, and one beyond a field's range as its text); when the row
// is built for saving, a control the user did not change gives back the
// stored text, so such a value, or one not in a list, is kept as stored until
// the user edits that field.
#include "TableSave.h"

#include <QHash>
#include <QStringList>
#include <QVector>

#include <functional>

class NumberSpinBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class WholeSpinBox;

class RowForm
{
public:
    // How a control's value is written into its cell when the user changed
    // it; a field showing more decimals writes them all.
    enum Format {
        Fixed1,    // one decimal
        Fixed3,    // three decimals
        Shortest   // the shortest text of the number ("10.45", "10")
    };

    void addText(QLineEdit *edit, int column);
    void addNumber(NumberSpinBox *box, int column, Format format);
    void addWhole(WholeSpinBox *box, int column);
    // "1" when checked, "0" when not; shown checked exactly for "1".
    void addFlag(QCheckBox *box, int column);
    // Stored as the current index + offset (a whole number).
    void addIndex(QComboBox *box, int column, int offset);
    // A whole number the window keeps itself (a mode chosen by buttons).
    void addInt(int *value, int column);

    // Shows a stored row (the window's snapshot).
    void show(const QStringList &row);
    bool hasRow() const { return m_Loaded; }
    // The row as loaded or last saved.
    const QStringList &stored() const { return m_Row; }
    // The row to save: the stored texts with the user's changes.
    QStringList row() const;
    // Takes what the controls show now as unedited (after a window has set
    // a control to something else than the stored text on purpose).
    void markShown();
    // True when the user changed a control since show().
    bool edited() const;
    bool edited(int column) const;
    // Saves what the user edited onto a fresh read of the table (the first
    // keys.size() cells are the row's keys) through saveTableRows. Saved when
    // the row is in the file afterwards: the controls then show it as stored
    // and the caller says "Данные сохранены"; Missing when the row is not in
    // the table (nothing written); Failed when the save was refused or failed
    // (the user has been told).
    // writer names the window for the questions of later saves.
    enum class SaveState { Saved, Missing, Failed };
    SaveState save(const TableShape &table, const QStringList &keys,
                   const QString &writer = QString());
    // The caption of a column as the window shows it, for the question asked
    // when the file changed the same field meanwhile.
    void setCaption(int column, const QString &caption) { m_Captions.insert(column, caption); }

    // The file's row after a calculation or another window changed it: the
    // fields the user has not edited show it, and it becomes the snapshot
    // of those cells.
    void refresh(const QStringList &fileRow);

private:
    struct Field {
        int column = -1;
        std::function<void(const QString &)> set;     // show a stored text
        std::function<QString()> state;               // what the control shows now
        std::function<QString()> text;                // the text to store for it
        QString shown;                                // state right after set
    };
    void add(int column, std::function<void(const QString &)> set,
             std::function<QString()> state, std::function<QString()> text);

    QVector<Field> m_Fields;
    QHash<int, QString> m_Captions;
    QStringList m_Row;
    bool m_Loaded = false;
};

// A table text as a number (C locale); a text that is no number reads 0.
double storedNumber(const QString &text);
// The same as a whole number (cut towards zero); false, with *out untouched,
// when it lies beyond the int range.
bool storedWhole(const QString &text, int *out);
