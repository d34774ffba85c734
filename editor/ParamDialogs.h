#pragma once
// Pop-up dialogs that edit one section row from a scheme: the feeder's line
// section (CparamUCH) and transformer (CparamTR2), and the 0.4 kV section
// (CparamUCH04). A dialog works on its own copy of the row and writes only
// the fields the user changed: a stored value a control cannot show (a
// length beyond the spin box, a brand not in the catalogue) stays as it was.
#include "Globals.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "ui_CparamTR2.h"
#include "ui_CparamUCH.h"
#include "ui_CparamUch0.h"

class NumberSpinBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class WholeSpinBox;

// The start state of the controls of one showing, and the row written back
// from what the user changed.
class ParamFields
{
public:
    ~ParamFields();
    void clear();
    void text(QLineEdit *edit, const QStringList &row, int col);
    // The flag column name: the box is ticked as the calculation reads it
    // (sectionFlagSet).
    void flag(QCheckBox *box, const QStringList &row, int col, const QString &name);
    // Brands in catalogue order; the stored brand is matched with the given
    // case sensitivity, and shown as an extra entry when it is not there; an
    // empty brand shows no entry. OK stores the brand the box shows, as the
    // box spells it (a brand matched ignoring case takes the catalogue's
    // spelling); a box showing nothing writes nothing.
    void brand(QComboBox *box, const QStringList &brands, const QStringList &row, int col,
               Qt::CaseSensitivity cs);
    // A stored number shown whole (a value the box cannot hold as its
    // text); written in fixed notation with the decimals the box shows.
    void decimal(NumberSpinBox *spin, const QStringList &row, int col);
    // A stored whole number (a value the box cannot hold as its text);
    // written as a whole number.
    void whole(WholeSpinBox *spin, const QStringList &row, int col);
    // The row with the changed fields written into it.
    QStringList apply(QStringList row) const;
    // Has the user changed a control since it was filled?
    bool changed() const;

private:
    struct Field {
        QWidget *widget;
        int col;
        QString start;          // the control's state when shown
        QString stored;         // a brand box: the text stored when shown
    };
    QString state(const Field &f) const;
    QString value(const Field &f) const;
    QVector<Field> m_Fields;
};

// What the three dialogs share: the catalogue read once, the row being
// edited, OK writing back the changed fields.
class ParamDialog : public QWidget
{
    Q_OBJECT
public:
    QStringList m_Attrs;
    TableRows m_Catalog;
    QStringList m_Brands;
    QStringList m_Row;

    // Does the dialog show values the user changed since it was filled?
    bool edited() const { return m_Fields.changed(); }

signals:
    void signalOKParamButton(QStringList row);

protected slots:
    // Writes the changed fields into m_Row, sends it and hides the dialog.
    void Param_OK();

protected:
    explicit ParamDialog(const QStringList &attrs);
    // After the form is set up: a pop-up, OK connected (OK takes no focus
    // from a number field it is clicked beside: the field's text is taken
    // by OK), the catalogue read.
    void finish(QPushButton *ok, const QString &catalogue, const QString &rowElem);
    // Closed by Escape or a click elsewhere: changed values are asked about
    // ("Сохранить": as OK; "Отмена": the dialog shows them again). Closed by
    // a box opening over it (a number field refusing what was typed), it
    // comes back as it was once the box has gone, nothing asked.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    ParamFields m_Fields;

private:
    void askAboutEdits();
    // A number field whose typed text it cannot take refuses it now (its
    // box follows); true when one did.
    bool numberRefused();
    QPointer<QWidget> m_OverBox;     // the box that closed the dialog
    QPointer<QWidget> m_FocusBack;   // the dialog's field that had the focus
};

// Line section of a feeder: names, wire brand, length (km), off, balance.
class CparamUCH : public ParamDialog, public Ui_CparamUCH
{
    Q_OBJECT
public:
    CparamUCH();
    // Shows the row (attrUchFid order) in the controls.
    void SetUCH(const QStringList &row);
};

// Transformer of a feeder: names, brand (the catalogue rows whose rated
// voltage lies within 0.8..1.2 of the feeder's), off on either side, balance.
class CparamTR2 : public ParamDialog, public Ui_CparamTR2
{
    Q_OBJECT
public:
    CparamTR2();
    void SetUCH(const QStringList &row, double unom);
};

// Section of a 0.4 kV line: name, phase and neutral wire brands (matched
// ignoring letter case), length in whole metres, off.
class CparamUCH04 : public ParamDialog, public Ui_CparamUch0
{
    Q_OBJECT
public:
    CparamUCH04();
    // Shows the row (attrUch04 order) in the controls.
    void SetUCH(const QStringList &row);
};
