#pragma once
// Numbers the user types. Every numeric editor of the program (the spin
// boxes of the forms, promoted to NumberSpinBox and WholeSpinBox in the .ui
// files, and the table cells' editors) reads what was typed through
// readTypedNumber: "." and "," alike are the decimal point, blanks may part
// the thousands of the whole part ("1 711,9"). A text that is not such a
// number, has more decimals than the editor keeps, or lies beyond its range
// is refused when the editor takes it (Enter, leaving the field, a step, a
// cell editor closing): the editor goes back to the value it had before the
// typing and says so (ShowWarning, title "Ввод числа"). While typing no key
// is dropped. Numbers are shown with a decimal point and without grouping,
// as the tables and pages show them.
#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>

// A typed text read as a number.
struct TypedNumber {
    bool ok = false;
    double value = 0;
    int decimals = 0;  // digits after the decimal point, trailing zeros left out
};
TypedNumber readTypedNumber(const QString &text);

// Why an editor of the range min..max keeping `decimals` decimals cannot take
// the typed text; empty when it can (the number then in *value).
QString typedNumberProblem(const QString &text, double min, double max, int decimals,
                           double *value = nullptr);

// A number as the editors show it: fixed notation with a decimal point.
QString shownNumber(double value, int decimals);

// The locale the program runs in (calendars, dates, Qt's own texts).
QLocale programLocale();

// The typing state of a spin box: the value before the user began to type,
// and the refusal of a text it cannot take.
class TypedEntry
{
public:
    explicit TypedEntry(QAbstractSpinBox *box);
    // The user changed the text; value: the box's value before the change
    // (a value the box was given with its signals blocked too).
    void edited(double value);
    // The text the box keeps instead of a typed one it cannot take; the
    // refusal is reported once the box has taken it back.
    QString refuse(const QString &problem, const QString &kept);
    bool typing() const { return m_Typing; }
    double before() const { return m_Before; }
    // The box took (or refused) what was typed.
    void taken(double value);

private:
    QAbstractSpinBox *m_Box;
    bool m_Typing = false;
    double m_Before = 0;
    QString m_Refusal;
};

// A spin box that reads typed numbers as above; Box is QDoubleSpinBox or
// QSpinBox, Value its value type.
template <class Box, class Value>
class TypedSpinBox : public Box
{
public:
    explicit TypedSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    Value valueFromText(const QString &text) const override;
    QString textFromValue(Value value) const override;
    void fixup(QString &input) const override;
    void stepBy(int steps) override;
    // Takes what was typed now, as Enter does (a cell editor closing).
    void takeTyped();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int decimalsKept() const;
    QString problem(const QString &input, double *value) const;
    mutable TypedEntry m_Entry{this};
};

// The decimal number field of the forms and cell editors.
class NumberSpinBox : public TypedSpinBox<QDoubleSpinBox, double>
{
    Q_OBJECT
public:
    using TypedSpinBox::TypedSpinBox;
};

// The whole number field of the forms.
class WholeSpinBox : public TypedSpinBox<QSpinBox, int>
{
    Q_OBJECT
public:
    using TypedSpinBox::TypedSpinBox;
};
