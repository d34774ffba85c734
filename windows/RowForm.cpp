/*
 * Ties window controls to the cells of one table row through three functions per field: set shows
 * a stored text, state tells what the control shows now, and text gives what to store. show fills
 * the controls and remembers each state; a field counts as edited when its state differs from the
 * remembered one. row lays the edited texts over the stored row, save passes both to
 * saveTableRows, and refresh takes in changes from the file without touching edits. The fields
 * hold plain pointers to the controls, which must therefore outlive the use of the form.
 */
#include "RowForm.h"

#include "NumberEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>
#include <limits>

// Spaces around the number are ignored. "inf" and "nan" do parse, so the finite test is needed to
// turn them into 0 as well.
double storedNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

void RowForm::add(int column, std::function<void(const QString &)> set,
                  std::function<QString()> state, std::function<QString()> text)
{
    Field f;
    f.column = column;
    f.set = std::move(set);
    f.state = std::move(state);
    f.text = std::move(text);
    m_Fields.append(f);
}

void RowForm::addText(QLineEdit *edit, int column)
{
    add(column, [edit](const QString &t) { edit->setText(t); },
        [edit] { return edit->text(); }, [edit] { return edit->text(); });
}

namespace {
// What a number field shows: its value, or the stored text in its place.
QString numberState(const NumberSpinBox *box)
{
    // 17 significant digits tell any two different doubles apart, so no change of value is missed.
    // The "stored " prefix keeps a stored text distinct from an entered number that reads the
    // same.
    return box->showsStoredText() ? "stored " + box->specialValueText()
                                  : QString::number(box->value(), 'g', 17);
}
} // namespace

void RowForm::addNumber(NumberSpinBox *box, int column, Format format)
{
    // state and text differ on purpose: state is exact and serves the comparison, while text
    // follows format and is used only once the field is edited.
    add(column, [box](const QString &t) { box->showStored(t); },
        [box] { return numberState(box); },
        [box, format] {
            switch (format) {
            case Fixed1:
                return box->fixedText(1);
            case Fixed3:
                return box->fixedText(3);
            case Shortest:
                break;
            }
            return box->showsStoredText() ? box->specialValueText()
                                          : shortNumberText(box->value(), box->decimals());
        });
}

bool storedWhole(const QString &text, int *out)
{
    // The limits are one wider than the int range because the cut drops the fraction: 2147483647.9
    // passes and becomes 2147483647, while 2147483648 is refused. Text that is no number succeeds
    // with 0.
    const double v = storedNumber(text);
    // the range is checked on the double: converting first is undefined
    if (!(v > double(std::numeric_limits<int>::min()) - 1.0
          && v < double(std::numeric_limits<int>::max()) + 1.0))
        return false;
    *out = int(v);
    return true;
}

namespace {
// Marks the extra entry of a list that shows a stored text it does not hold.
const char *const kStoredShown = "lorvaStoredShown";
}

void RowForm::addWhole(WholeSpinBox *box, int column)
{
    // a value the box cannot hold is shown as stored (and kept as long as
    // the user does not change the field)
    add(column, [box](const QString &t) { box->showStored(t); },
        [box] {
            return box->showsStoredText() ? "stored " + box->specialValueText()
                                          : QString::number(box->value());
        },
        [box] { return box->fixedText(0); });
}

void RowForm::addFlag(QCheckBox *box, int column)
{
    add(column, [box](const QString &t) { box->setChecked(t == "1"); },
        [box] { return QString(box->isChecked() ? "1" : "0"); },
        [box] { return QString(box->isChecked() ? "1" : "0"); });
}

// With offset 1 a stored "3" selects index 2, and choosing that entry writes "3" back. A stored
// "2.5" is not whole, so it becomes the extra entry. The old extra entry is removed first, or it
// would count as a valid index; the loop runs backwards because removal shifts later entries. The
// difference is taken in 64 bits so that it cannot overflow.
void RowForm::addIndex(QComboBox *box, int column, int offset)
{
    add(column,
        [box, offset](const QString &t) {
            // a stored value that is no entry of the list is shown as an
            // extra entry holding the stored text
            for (int i = box->count() - 1; i >= 0; --i)
                if (box->itemData(i, Qt::UserRole).toString() == kStoredShown)
                    box->removeItem(i);
            int v = 0;
            const bool whole = storedWhole(t, &v) && double(v) == storedNumber(t);
            const qint64 index = qint64(v) - offset;
            if (whole && index >= 0 && index < box->count()) {
                box->setCurrentIndex(int(index));
                return;
            }
            box->addItem(t.trimmed(), QString(kStoredShown));
            box->setItemData(box->count() - 1, "Значение не из списка", Qt::ToolTipRole);
            box->setCurrentIndex(box->count() - 1);
        },
        [box] { return QString::number(box->currentIndex()); },
        [box, offset] {
            if (box->currentData(Qt::UserRole).toString() == kStoredShown)
                return box->currentText();
            return QString::number(box->currentIndex() + offset);
        });
}

// The form writes to *value when it shows a row and reads it at each comparison, so the variable
// must live as long as the form is used.
void RowForm::addInt(int *value, int column)
{
    add(column,
        [value](const QString &t) {
            // out of the int range: no mode of the window (0)
            if (!storedWhole(t, value))
                *value = 0;
        },
        [value] { return QString::number(*value); }, [value] { return QString::number(*value); });
}

void RowForm::show(const QStringList &row)
{
    m_Row = row;
    m_Loaded = true;
    for (Field &f : m_Fields) {
        // The state is read back after set, not derived from the text: if a control rounds or
        // rewrites what it is given, that does not count as an edit.
        f.set(row.value(f.column));
        f.shown = f.state();
    }
}

void RowForm::markShown()
{
    for (Field &f : m_Fields)
        f.shown = f.state();
}

QStringList RowForm::row() const
{
    QStringList out = m_Row;
    for (const Field &f : m_Fields) {
        // The row may be shorter than the columns bound to it; it is padded with empty cells so
        // that out[f.column] exists.
        while (out.size() <= f.column)
            out.append(QString());
        if (f.state() != f.shown)
            out[f.column] = f.text();
    }
    return out;
}

bool RowForm::edited() const
{
    for (const Field &f : m_Fields)
        if (f.state() != f.shown)
            return true;
    return false;
}

bool RowForm::edited(int column) const
{
    for (const Field &f : m_Fields)
        if (f.column == column && f.state() != f.shown)
            return true;
    return false;
}

// Works in two passes, as the first compares the file with the old m_Row. With "5" stored and "7"
// in the file, an unedited field shows "7" and its snapshot cell becomes "7". A field edited to
// "6" keeps "6" and the snapshot stays "5", so the next save still starts from the text the user
// saw.
void RowForm::refresh(const QStringList &fileRow)
{
    for (Field &f : m_Fields) {
        if (f.state() != f.shown)
            continue;  // the user's edit stays
        const QString text = fileRow.value(f.column);
        if (text == m_Row.value(f.column))
            continue;
        f.set(text);
        f.shown = f.state();
    }
    // Covers cells without a control too, so these follow the file.
    for (int c = 0; c < fileRow.size(); ++c) {
        bool editedHere = false;
        for (const Field &f : m_Fields)
            if (f.column == c && f.state() != f.shown)
                editedHere = true;
        if (!editedHere) {
            while (m_Row.size() <= c)
                m_Row.append(QString());
            m_Row[c] = fileRow[c];
        }
    }
}

RowForm::SaveState RowForm::save(const TableShape &table, const QStringList &keys,
                                 const QString &writer)
{
    if (!m_Loaded)
        return SaveState::Missing;
    // The keys are laid over the row built from the controls, so the caller's keys win over what a
    // control shows for those columns.
    QStringList current = row();
    for (int c = 0; c < keys.size() && c < current.size(); ++c)
        current[c] = keys[c];
    RowEdits e;
    e.snapshot = {m_Row};
    e.current = {current};
    e.origin = {0};
    SaveOptions o;
    o.captions = m_Captions;
    o.writer = writer;
    const SaveResult r = saveTableRows(table, e, o);
    if (r.outcome != SaveOutcome::Saved && r.outcome != SaveOutcome::NothingToSave)
        return SaveState::Failed;
    // value(0) reads false when the result lists no row, which also counts as Missing.
    if (!r.inFile.value(0))
        return SaveState::Missing;
    // Showing the stored row renews m_Row and the remembered states, so edited() is false until
    // the next change.
    show(r.stored[0]);
    return SaveState::Saved;
}
