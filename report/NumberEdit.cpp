#include "NumberEdit.h"

#include "UiSeam.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>
#include <type_traits>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A blank between groups of thousands: space, no-break space, thin and
// narrow no-break spaces (what a copied "1 711,9" may hold).
bool isGroupBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x2009)
           || c == QChar(0x202F);
}

// The shortest fixed text of a limit: "0", "99.99".
QString limitText(double v, int decimals)
{
    QString t = shownNumber(v, decimals);
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

QString decimalsText(int decimals)
{
    const int last = decimals % 10, lastTwo = decimals % 100;
    return QString::number(decimals)
           + (last == 1 && lastTwo != 11 ? QStringLiteral(" знака") : QStringLiteral(" знаков"));
}

// The number part of a spin box's text: without its prefix and suffix.
QString numberPart(QString text, const QString &prefix, const QString &suffix)
{
    text = text.trimmed();
    const QString p = prefix.trimmed(), s = suffix.trimmed();
    if (!p.isEmpty() && text.startsWith(p))
        text.remove(0, p.size());
    if (!s.isEmpty() && text.endsWith(s))
        text.chop(s.size());
    return text;
}

QString boxProblem(const QString &input, const QString &prefix, const QString &suffix,
                   const QString &special, double min, double max, int decimals, double *value)
{
    if (!special.isEmpty() && input == special) {
        *value = min;
        return QString();
    }
    return typedNumberProblem(numberPart(input, prefix, suffix), min, max, decimals, value);
}

const char *const kTitle = "Ввод числа";

} // namespace

TypedNumber readTypedNumber(const QString &text)
{
    TypedNumber n;
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QChar(0x2212))) {
        negative = true;
        ++i;
    } else if (i < t.size() && t[i] == QLatin1Char('+')) {
        ++i;
    }
    // the whole part: digits, with blanks only between groups of three
    QString digits;
    int group = 0, groups = 0, firstGroup = 0;
    bool blanks = false;
    for (; i < t.size() && (isDigit(t[i]) || isGroupBlank(t[i])); ++i) {
        if (isGroupBlank(t[i])) {
            if (group == 0 || (groups > 0 && group != 3))
                return n;  // a blank after a sign, a blank or a group of another size
            if (groups == 0)
                firstGroup = group;
            ++groups;
            group = 0;
            blanks = true;
            continue;
        }
        digits += t[i];
        ++group;
    }
    if (blanks && (group != 3 || firstGroup > 3))
        return n;
    // one decimal point, "." or ","
    QString fraction;
    if (i < t.size() && (t[i] == QLatin1Char('.') || t[i] == QLatin1Char(','))) {
        for (++i; i < t.size() && isDigit(t[i]); ++i)
            fraction += t[i];
    }
    if (i != t.size() || (digits.isEmpty() && fraction.isEmpty()))
        return n;
    bool ok = false;
    const double v = (digits.isEmpty() ? QStringLiteral("0") : digits)
                         .append(QLatin1Char('.'))
                         .append(fraction.isEmpty() ? QStringLiteral("0") : fraction)
                         .toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return n;
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    n.ok = true;
    n.value = negative && v != 0 ? -v : v;
    n.decimals = fraction.size();
    return n;
}

QString typedNumberProblem(const QString &text, double min, double max, int decimals,
                           double *value)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return QStringLiteral("Число не введено");
    const TypedNumber n = readTypedNumber(typed);
    if (!n.ok)
        return QStringLiteral("«") + typed + QStringLiteral("» — не число");
    if (n.decimals > decimals)
        return decimals == 0 ? QStringLiteral("«") + typed + QStringLiteral("» — не целое число")
                             : QStringLiteral("В числе «") + typed
                                   + QStringLiteral("» больше знаков после запятой, чем "
                                                    "допускает поле (не более ")
                                   + decimalsText(decimals) + QStringLiteral(")");
    if (n.value < min || n.value > max)
        return QStringLiteral("Число «") + typed + QStringLiteral("» вне допустимых пределов: от ")
               + limitText(min, decimals) + QStringLiteral(" до ") + limitText(max, decimals);
    if (value)
        *value = n.value;
    return QString();
}

QString shownNumber(double value, int decimals)
{
    if (value == 0 || !std::isfinite(value))
        value = 0;  // no "-0.00"
    QString t = QString::number(value, 'f', qBound(0, decimals, 15));
    bool zero = true;
    for (QChar c : t)
        zero = zero && (c == QLatin1Char('-') || c == QLatin1Char('0') || c == QLatin1Char('.'));
    if (zero && t.startsWith(QLatin1Char('-')))
        t.remove(0, 1);
    return t;
}

QString shortNumberText(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QString text = QString::number(value, 'f', qBound(0, decimals, 15));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

int decimalsToShow(double value, int least)
{
    if (!std::isfinite(value))
        return -1;
    for (int d = qMax(0, least); d <= kMostShownDecimals; ++d)
        if (QString::number(value, 'f', d).toDouble() == value)
            return d;
    return -1;
}

QLocale programLocale()
{
    return QLocale(QLocale::Russian, QLocale::Russia);
}

// ---- the typing state --------------------------------------------------------

TypedEntry::TypedEntry(QAbstractSpinBox *box) : m_Box(box) {}

void TypedEntry::edited(double value)
{
    if (m_Typing)
        return;
    m_Typing = true;
    m_Before = value;
}

QString TypedEntry::refuse(const QString &problem, const QString &kept)
{
    m_Refusal = problem + QStringLiteral(".\nОставлено прежнее значение: ") + kept.trimmed()
                + QStringLiteral(".");
    // reported by taken(); also when the box took it back by another way
    QTimer::singleShot(0, m_Box, [this] {
        if (!m_Refusal.isEmpty())
            taken(m_Before);
    });
    return kept;
}

void TypedEntry::taken(double value)
{
    m_Typing = false;
    m_Before = value;
    if (m_Refusal.isEmpty())
        return;
    const QString text = m_Refusal;
    m_Refusal.clear();
    // told once the event that took the text (a click elsewhere) is done;
    // a cell editor closes meanwhile, its window stays
    QTimer::singleShot(0, m_Box->window(), [text] { ShowWarning(kTitle, text); });
}

// ---- the spin boxes -------------------------------------------------------------

template <class Box, class Value>
TypedSpinBox<Box, Value>::TypedSpinBox(QWidget *parent) : Box(parent)
{
    // told before the box reads the changed text
    QObject::connect(this->lineEdit(), &QLineEdit::textEdited, this,
                     [this] { m_Entry.edited(this->value()); });
    // a value set by the program replaces a stored text shown; one the user
    // types does so once taken (the shown text must not change under typing)
    QObject::connect(this, QOverload<Value>::of(&Box::valueChanged), this, [this] {
        if (m_StoredText && !m_Entry.typing() && this->value() != this->minimum())
            dropStoredText();
    });
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::showStored(const QString &text)
{
    const Value before = this->value();
    const bool storedBefore = m_StoredText;
    {
        // one valueChanged at most, for the value finally shown
        const QSignalBlocker quiet(this);
        m_TypedOverStored = false;
        if (m_StoredText) {
            m_StoredText = false;
            this->setSpecialValueText(QString());
        }
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        const bool number = ok && std::isfinite(v);
        bool held = false;
        if constexpr (std::is_same<Box, QDoubleSpinBox>::value) {
            if (m_BaseDecimals < 0)
                m_BaseDecimals = this->decimals();
            // a field of whole numbers takes no fraction: one stored shows as text
            const int need = number ? decimalsToShow(v, m_BaseDecimals) : -1;
            held = need >= 0 && (m_BaseDecimals > 0 || need == 0) && v >= this->minimum()
                   && v <= this->maximum();
            this->setDecimals(held ? need : m_BaseDecimals);
        } else {
            held = number && v == std::floor(v) && v >= this->minimum() && v <= this->maximum();
        }
        if (held || !number) {
            this->setValue(Value(number ? v : 0.0));
        } else {
            // a stored value the box cannot hold: its text in place of a value
            this->setValue(this->minimum());
            this->setSpecialValueText(text.trimmed());
            m_StoredText = true;
            m_StoredNumber = v;
        }
    }
    if (this->value() != before || m_StoredText != storedBefore)
        emit this->valueChanged(this->value());
}

template <class Box, class Value>
double TypedSpinBox<Box, Value>::number() const
{
    return showsStoredText() ? m_StoredNumber : double(this->value());
}

template <class Box, class Value>
QString TypedSpinBox<Box, Value>::fixedText(int decimals) const
{
    if (showsStoredText())
        return this->specialValueText();
    return QString::number(double(this->value()), 'f', qMax(decimals, decimalsKept()));
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::dropStoredText()
{
    m_StoredText = false;
    m_TypedOverStored = false;
    this->setSpecialValueText(QString());
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::taken()
{
    m_Entry.taken(this->value());
    // a value typed or stepped to replaces the stored text, also one equal
    // to the minimum the box holds while it shows that text: that one is
    // told, since the value itself did not change
    if (!m_StoredText)
        return;
    if (this->value() != this->minimum()) {
        dropStoredText();
    } else if (m_TypedOverStored) {
        dropStoredText();
        emit this->valueChanged(this->value());
    }
}

template <class Box, class Value>
int TypedSpinBox<Box, Value>::decimalsKept() const
{
    if constexpr (std::is_same<Box, QDoubleSpinBox>::value)
        return this->decimals();
    else
        return 0;
}

template <class Box, class Value>
QString TypedSpinBox<Box, Value>::problem(const QString &input, double *value) const
{
    return boxProblem(input, this->prefix(), this->suffix(), this->specialValueText(),
                      this->minimum(), this->maximum(), decimalsKept(), value);
}

template <class Box, class Value>
QValidator::State TypedSpinBox<Box, Value>::validate(QString &input, int &) const
{
    // nothing typed is dropped: a text that is no number yet stays to be
    // finished, or refused when the box takes it
    double v = 0;
    return problem(input, &v).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
}

template <class Box, class Value>
Value TypedSpinBox<Box, Value>::valueFromText(const QString &text) const
{
    double v = 0;
    const bool readable = problem(text, &v).isEmpty();
    // the last text read decides whether the user replaced a stored text
    m_TypedOverStored = m_StoredText && readable && text != this->specialValueText();
    return readable ? Value(v) : this->value();
}

template <class Box, class Value>
QString TypedSpinBox<Box, Value>::textFromValue(Value v) const
{
    return shownNumber(v, decimalsKept());
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::fixup(QString &input) const
{
    double v = 0;
    const QString why = problem(input, &v);
    if (why.isEmpty())
        return;
    const Value kept = m_Entry.typing() ? Value(m_Entry.before()) : this->value();
    const QString keptText = !this->specialValueText().isEmpty() && kept == this->minimum()
                                 ? this->specialValueText()
                                 : this->prefix() + textFromValue(kept) + this->suffix();
    input = m_Entry.typing() ? m_Entry.refuse(why, keptText) : keptText;
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::stepBy(int steps)
{
    Box::stepBy(steps);
    taken();
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::takeTyped()
{
    this->interpretText();
    taken();
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::focusOutEvent(QFocusEvent *event)
{
    Box::focusOutEvent(event);
    taken();
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    Box::keyPressEvent(event);
    if (key == Qt::Key_Enter || key == Qt::Key_Return)
        taken();
}

template <class Box, class Value>
void TypedSpinBox<Box, Value>::hideEvent(QHideEvent *event)
{
    Box::hideEvent(event);
    taken();
}

template class TypedSpinBox<QDoubleSpinBox, double>;
template class TypedSpinBox<QSpinBox, int>;
