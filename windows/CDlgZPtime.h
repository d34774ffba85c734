#pragma once
// Loss calculation of a supply centre over a date range in place of the
// period chosen in the main window.
#include "WindowEngine.h"
#include "ui_CDlgZPtime.h"

#include <QDate>
#include <QDialog>

// Days of the range, both ends counted.
int rangeDays(const QDate &from, const QDate &to);
// "с dd/MM/yyyy по dd/MM/yyyy"
QString rangeCaption(const QDate &from, const QDate &to);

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
