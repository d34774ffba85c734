#include "RowForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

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

void RowForm::addNumber(QDoubleSpinBox *box, int column, Format format)
{
    add(column, [box](const QString &t) { box->setValue(storedNumber(t)); },
        [box] { return QString::number(box->value(), 'g', 17); },
        [box, format] {
            switch (format) {
            case Fixed1:
                return QString::number(box->value(), 'f', 1);
            case Fixed3:
                return QString::number(box->value(), 'f', 3);
            case General6:
                break;
            }
            return QString::number(box->value(), 'g', 6);
        });
}

void RowForm::addWhole(QSpinBox *box, int column)
{
    add(column, [box](const QString &t) { box->setValue(int(storedNumber(t))); },
        [box] { return QString::number(box->value()); },
        [box] { return QString::number(box->value()); });
}

void RowForm::addFlag(QCheckBox *box, int column)
{
    add(column, [box](const QString &t) { box->setChecked(t == "1"); },
        [box] { return QString(box->isChecked() ? "1" : "0"); },
        [box] { return QString(box->isChecked() ? "1" : "0"); });
}

void RowForm::addIndex(QComboBox *box, int column, int offset)
{
    add(column,
        [box, offset](const QString &t) {
            const int v = int(storedNumber(t)) - offset;
            box->setCurrentIndex(v >= 0 && v < box->count() ? v : -1);
        },
        [box] { return QString::number(box->currentIndex()); },
        [box, offset] { return QString::number(box->currentIndex() + offset); });
}

void RowForm::addInt(int *value, int column)
{
    add(column, [value](const QString &t) { *value = int(storedNumber(t)); },
        [value] { return QString::number(*value); }, [value] { return QString::number(*value); });
}

void RowForm::show(const QStringList &row)
{
    m_Row = row;
    m_Loaded = true;
    for (Field &f : m_Fields) {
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

RowForm::SaveState RowForm::save(const TableShape &table, const QStringList &keys)
{
    if (!m_Loaded)
        return SaveState::Missing;
    QStringList current = row();
    for (int c = 0; c < keys.size() && c < current.size(); ++c)
        current[c] = keys[c];
    RowEdits e;
    e.snapshot = {m_Row};
    e.current = {current};
    e.origin = {0};
    const SaveResult r = saveTableRows(table, e);
    if (r.outcome != SaveOutcome::Saved && r.outcome != SaveOutcome::NothingToSave)
        return SaveState::Failed;
    if (!r.inFile.value(0))
        return SaveState::Missing;
    show(r.stored[0]);
    return SaveState::Saved;
}
