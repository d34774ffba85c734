/*
 * Pop-up dialogs that edit one table row of a line section or transformer. SetUCH() keeps the row
 * and ties each widget to a column through ParamFields, which notes the state the widget starts
 * in. Param_OK() refuses unacceptable numbers, writes the changed fields into the row and hands
 * the whole row out by signalOKParamButton. A pop-up closed in another way either comes back after
 * a modal box or, if it was edited, asks what to do with the edits.
 */
#include "ParamDialogs.h"

#include "NumberEdit.h"
#include "SchemeRows.h"
#include "SectionFlags.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtMath>

namespace {
// uch_fid columns
enum { F_NAME = 4, F_NAME1 = 5, F_KOD_EL = 9, F_DL = 10, F_KBAL = 15, F_PODKT = 17, F_PODKN = 18 };
// uch_04 columns
enum { L_NAME = 5, L_KOD_EL = 8, L_KOD_EL0 = 9, L_DL = 10, L_OTKL = 15 };

// The name has to be the first attribute a dialog asks of its catalogue, as the brands are taken
// from column 0.
QStringList namesOf(const TableRows &catalog)
{
    QStringList names;
    for (const QStringList &r : catalog)
        names << r.value(0);
    return names;
}
}  // namespace

// ---- fields ----------------------------------------------------------------

ParamFields::~ParamFields()
{
    clear();
}

// Forgets the ties to the widgets but leaves their contents alone; until fields are tied again
// changed() is false and apply() returns its row as it came.
void ParamFields::clear()
{
    m_Fields.clear();
}

void ParamFields::text(QLineEdit *edit, const QStringList &row, int col)
{
    edit->setText(row.value(col));
    m_Fields.append({edit, col, QString(), QString()});
    // The start is read back from the filled widget, not taken from the row, so whatever the
    // widget makes of the text does not count as an edit. The other kinds of field do the same.
    m_Fields.last().start = state(m_Fields.last());
}

void ParamFields::flag(QCheckBox *box, const QStringList &row, int col, const QString &name)
{
    // The stored text is read only for the tick; apply() replaces it by 1 or 0 only if the tick
    // differs from the start.
    box->setChecked(sectionFlagSet(name, row.value(col)));
    m_Fields.append({box, col, QString(), QString()});
    m_Fields.last().start = state(m_Fields.last());
}

void ParamFields::brand(QComboBox *box, const QStringList &brands, const QStringList &row, int col,
                        Qt::CaseSensitivity cs)
{
    const QString stored = row.value(col);
    box->clear();
    box->addItems(brands);
    int index = -1;
    // The first match wins if the catalogue names a brand twice.
    for (int i = 0; i < brands.size() && index < 0; ++i)
        if (brands[i].compare(stored, cs) == 0)
            index = i;
    if (index < 0 && !stored.isEmpty()) {
        // A brand the list lacks becomes its last entry, so it is shown and kept: after 40 brands
        // it gets index 40.
        box->addItem(stored);
        index = box->count() - 1;
    }
    // an empty brand shows as empty: no entry is shown that OK would not store
    box->setCurrentIndex(index);
    m_Fields.append({box, col, QString(), QString()});
    m_Fields.last().start = state(m_Fields.last());
    // a brand matched in another spelling is stored as the catalogue spells it
    m_Fields.last().stored = stored;
}

void ParamFields::decimal(NumberSpinBox *spin, const QStringList &row, int col)
{
    spin->showStored(row.value(col));
    m_Fields.append({spin, col, QString(), QString()});
    m_Fields.last().start = state(m_Fields.last());
}

void ParamFields::whole(WholeSpinBox *spin, const QStringList &row, int col)
{
    spin->showStored(row.value(col));
    m_Fields.append({spin, col, QString(), QString()});
    m_Fields.last().start = state(m_Fields.last());
}

// What changed() compares, which is not always what is written. The prefix keeps a stored text
// apart from a typed number that reads the same, so typing over it counts as an edit.
QString ParamFields::state(const Field &f) const
{
    if (auto *box = qobject_cast<QComboBox *>(f.widget))
        return QString::number(box->currentIndex());
    // a stored text shown in place of a value is a state of its own
    if (auto *spin = qobject_cast<NumberSpinBox *>(f.widget))
        return spin->showsStoredText() ? "stored " + spin->specialValueText() : value(f);
    if (auto *spin = qobject_cast<WholeSpinBox *>(f.widget))
        return spin->showsStoredText() ? "stored " + spin->specialValueText() : value(f);
    return value(f);
}

QString ParamFields::value(const Field &f) const
{
    if (auto *edit = qobject_cast<QLineEdit *>(f.widget))
        return edit->text();
    if (auto *box = qobject_cast<QCheckBox *>(f.widget))
        return box->isChecked() ? "1" : "0";
    if (auto *box = qobject_cast<QComboBox *>(f.widget))
        return box->currentText();
    if (auto *spin = qobject_cast<NumberSpinBox *>(f.widget))
        return spin->fixedText(0);
    if (auto *spin = qobject_cast<WholeSpinBox *>(f.widget))
        return spin->fixedText(0);
    return QString();
}

// Compares with the start rather than noting edits as they happen, so a value changed and then put
// back counts as unchanged.
bool ParamFields::changed() const
{
    for (const Field &f : m_Fields)
        if (state(f) != f.start)
            return true;
    return false;
}

QStringList ParamFields::apply(QStringList row) const
{
    for (const Field &f : m_Fields) {
        // A row shorter than expected is not lengthened; the field of a missing column is dropped.
        if (f.col >= row.size())
            continue;
        if (auto *box = qobject_cast<QComboBox *>(f.widget)) {
            // what the box shows is what is stored; nothing shown, nothing written
            if (box->currentIndex() >= 0 && box->currentText() != f.stored)
                row[f.col] = box->currentText();
        } else if (state(f) != f.start) {
            // Untouched fields keep their stored text to the letter, so a number written in
            // another format is not rewritten by OK.
            row[f.col] = value(f);
        }
    }
    return row;
}

// ---- dialogs ---------------------------------------------------------------

ParamDialog::ParamDialog(const QStringList &attrs)
    : QWidget(nullptr), m_Attrs(attrs)
{
}

// Called after setupUi(), which makes the OK button. The catalogue is read once here and serves
// every row shown later.
void ParamDialog::finish(QPushButton *ok, const QString &catalogue, const QString &rowElem)
{
    setWindowFlags(Qt::Popup);
    hide();
    // A click on OK leaves the focus in the field, so text still being typed is not completed by a
    // loss of focus before numberRefused() has looked at it.
    ok->setFocusPolicy(Qt::TabFocus);
    connect(ok, &QPushButton::clicked, this, &ParamDialog::Param_OK);
    m_Catalog = ReadShablonXML(catalogue, m_Attrs, rowElem);
}

// Stops at the first spin box whose text is not acceptable, gives it the focus and lets it take
// the text; others wait for the next OK.
bool ParamDialog::numberRefused()
{
    for (QAbstractSpinBox *box : findChildren<QAbstractSpinBox *>()) {
        if (box->hasAcceptableInput())
            continue;
        box->setFocus();
        if (auto *number = qobject_cast<NumberSpinBox *>(box))
            number->takeTyped();
        else if (auto *whole = qobject_cast<WholeSpinBox *>(box))
            whole->takeTyped();
        else
            box->interpretText();
        return true;
    }
    return false;
}

void ParamDialog::Param_OK()
{
    // a number the field cannot take is refused, the dialog stays
    if (numberRefused())
        return;
    // Starts from the row as given, so the columns without a field go out unchanged with the
    // signal.
    m_Row = m_Fields.apply(m_Row);
    emit signalOKParamButton(m_Row);
    // Hiding sends no close event, so the edits just accepted are not asked about.
    hide();
}

void ParamDialog::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // a box opening (modal) closes every pop-up: this one comes back once
    // the box has gone, as it was
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && !w->isHidden() && w->isModal()) {
            QWidget *focused = QApplication::focusWidget();
            // Only a widget of this dialog is remembered; with the focus elsewhere nothing is
            // focused on the return.
            m_FocusBack = focused && isAncestorOf(focused) ? focused : nullptr;
            // One box is watched at a time; the filter on an earlier one goes first, or its hiding
            // would still be reported here.
            if (m_OverBox)
                m_OverBox->removeEventFilter(this);
            m_OverBox = w;
            w->installEventFilter(this);
            // No question about edits in this case, as the dialog returns with its fields as they
            // were.
            return;
        }
    // asked once the pop-up has gone: a question box does not open from
    // inside the closing of a pop-up
    if (edited())
        QTimer::singleShot(0, this, &ParamDialog::askAboutEdits);
}

bool ParamDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_OverBox && event->type() == QEvent::Hide) {
        // Taken off at the first hiding, so one box brings the dialog back once.
        m_OverBox->removeEventFilter(this);
        m_OverBox = nullptr;
        // shown again once the box's own closing is done
        QTimer::singleShot(0, this, [this] {
            // It may have been shown again between the box's hiding and this call.
            if (isVisible())
                return;
            show();
            activateWindow();
            if (m_FocusBack)
                m_FocusBack->setFocus();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ParamDialog::askAboutEdits()
{
    // Both are asked again because the call comes later: by then the dialog may be open again or
    // hold another row.
    if (isVisible() || !edited())
        return;
    switch (AskUnsaved("Параметры изменены, но не приняты кнопкой «OK». Сохранить изменения?",
                       windowTitle())) {
    case UnsavedAnswer::Save:
        Param_OK();
        break;
    case UnsavedAnswer::Discard:
        // the next showing starts from its row
        m_Fields.clear();
        break;
    case UnsavedAnswer::Cancel:
        // Fields and widgets were not touched by the closing, so the edits are still there.
        show();
        activateWindow();
        break;
    }
}

CparamUCH::CparamUCH()
    : ParamDialog({"name"})
{
    setupUi(this);
    finish(OKButton, "kat_lin", "Wire");
    // This list does not depend on the row, so one made here serves every SetUCH().
    m_Brands = namesOf(m_Catalog);
}

void CparamUCH::SetUCH(const QStringList &row)
{
    m_Row = row;
    // The ties of the previous row go first; otherwise each widget would be listed twice, once
    // with an outdated start.
    m_Fields.clear();
    m_Fields.text(KommEdit, row, F_NAME);
    m_Fields.text(KommEdit_2, row, F_NAME1);
    m_Fields.decimal(DlinaSpin, row, F_DL);
    m_Fields.flag(checkBalance, row, F_KBAL, "kbal");
    m_Fields.flag(checkOtkl, row, F_PODKT, "podkt");
    m_Fields.brand(Markacombo, m_Brands, row, F_KOD_EL, Qt::CaseSensitive);
}

CparamTR2::CparamTR2()
    : ParamDialog({"name", "unom"})
{
    setupUi(this);
    finish(OKButton, "kat_tr", "Trans");
}

void CparamTR2::SetUCH(const QStringList &row, double unom)
{
    m_Row = row;
    m_Brands.clear();
    for (const QStringList &r : qAsConst(m_Catalog)) {
        const double u = sxNumber(r.value(1));
        // Brands strictly within 20 percent of unom: for 10 those between 8 and 12, so 10.5 stays
        // while 6 and 35 drop out. With unom 0 none passes.
        if (u > 0.8 * unom && u < 1.2 * unom)
            m_Brands << r.value(0);
    }
    m_Fields.clear();
    m_Fields.text(KommEdit, row, F_NAME);
    m_Fields.text(KommEdit_2, row, F_NAME1);
    m_Fields.flag(checkBalance, row, F_KBAL, "kbal");
    m_Fields.flag(checkOtkl, row, F_PODKT, "podkt");
    m_Fields.flag(checkOtkl_N, row, F_PODKN, "podkn");
    // A stored brand outside that range is still shown, since brand() adds it to the box.
    m_Fields.brand(Markacombo, m_Brands, row, F_KOD_EL, Qt::CaseSensitive);
}

CparamUCH04::CparamUCH04()
    : ParamDialog({"name"})
{
    setupUi(this);
    finish(OKButton, "kat_lin", "Wire");
}

void CparamUCH04::SetUCH(const QStringList &row)
{
    m_Row = row;
    m_Brands = namesOf(m_Catalog);
    m_Fields.clear();
    m_Fields.text(KommEdit, row, L_NAME);
    m_Fields.whole(DlinaSpin, row, L_DL);
    m_Fields.flag(checkOtkl, row, L_OTKL, "otkl");
    // Case is ignored here, unlike in the other two dialogs, so a brand stored in other letter
    // case finds its catalogue entry.
    m_Fields.brand(Markacombo, m_Brands, row, L_KOD_EL, Qt::CaseInsensitive);
    // Both boxes start from the same list, but a brand missing from it is added only to the box
    // whose column holds it.
    m_Fields.brand(Markacombo_0, m_Brands, row, L_KOD_EL0, Qt::CaseInsensitive);
}
