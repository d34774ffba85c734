#pragma once
// Loss calculation of a supply centre over a date range in place of the
// period chosen in the main window.
#include "WindowEngine.h"
#include "ui_CDlgZPtime.h"

#include <QDate>
#include <QDialog>
#include <QPair>

// Days of the range, both ends counted.
int rangeDays(const QDate &from, const QDate &to);
// "с dd/MM/yyyy по dd/MM/yyyy"
QString rangeCaption(const QDate &from, const QDate &to);
// First and last day of a calculation period (pMec "1".."12", "13" the
// year; pYear); the current month when they name none.
QPair<QDate, QDate> periodDates(const QString &period, const QString &year);
// Digits typed into the field replace the day, month or year they are typed
// into (Qt refuses a digit typed into a full section).
void makeDateTypable(QDateEdit *edit);

class CDlgZPtime : public QDialog, public Ui_CDlgZPtime
{
    Q_OBJECT
public:
    // nameZP: the centre's name (its report title); the centre itself is the
    // one current now unless setCentre names another.
    CDlgZPtime(QString nameZP, QWidget *parent = nullptr);
    ~CDlgZPtime() override;

    // The centre the run calculates.
    void setCentre(const ObjectContext &centre) { m_Centre = centre; }

    QString m_NameZP;

private slots:
    void slot_CalcZP();
    void slot_ShowZP();

private:
    ObjectContext m_Centre;
    bool m_Running = false;
};
