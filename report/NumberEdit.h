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
//
// A field that shows a stored table value shows it whole (showStored): its
// decimals grow to the value's own, and a value it cannot hold (beyond its
// range) is shown as the stored text; either stays as stored until the user
// changes the field.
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
// The shortest fixed text of a number kept to `decimals` decimals, as the
// tables store an edited number ("120", "0.443", never "-0").
QString shortNumberText(double value, int decimals);
// The decimals a number needs to be shown exactly: the fewest from `least`
// on (at most kMostShownDecimals) whose fixed text reads back as the number;
// -1 when even that many do not.
constexpr int kMostShownDecimals = 9;
int decimalsToShow(double value, int least);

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

    // Shows a stored table text without changing it: the number whole (the
    // box's decimals raised to the number's own, at most kMostShownDecimals
    // of them), or, where the box cannot hold it (beyond the range, more
    // decimals, a fraction in a box of whole numbers, one of no decimals
    // included), the stored text itself in place
    // of a value until the user changes the value. A text that is no number
    // shows as 0 (clamped to the range), as the tables read it. Emits one
    // valueChanged when the value changes.
    void showStored(const QString &text);
    // The box shows a stored text in place of a value (its value() is then
    // its minimum).
    bool showsStoredText() const { return m_StoredText && this->value() == this->minimum(); }
    // The number the box shows: the stored one while it shows a stored
    // text, else its value.
    double number() const;
    // The text to store for the box: the stored text while it is shown,
    // else the value with `decimals` decimals or the box's own when more.
    QString fixedText(int decimals) const;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int decimalsKept() const;
    QString problem(const QString &input, double *value) const;
    // The user took a value (Enter, a step, leaving the field).
    void taken();
    // A stored text shown in place of a value goes once the value changed.
    void dropStoredText();
    mutable TypedEntry m_Entry{this};
    int m_BaseDecimals = -1;        // the decimals the box keeps without a stored value
    bool m_StoredText = false;      // a stored text is shown in place of a value
    double m_StoredNumber = 0;      // the number that text stands for
    mutable bool m_TypedOverStored = false;  // the last text read replaced the stored text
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
