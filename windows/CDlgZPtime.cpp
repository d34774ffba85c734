#include "CDlgZPtime.h"

#include "Globals.h"
#include "HtmlReport.h"
#include "LossReports.h"
#include "UiSeam.h"
#include "WindowPlace.h"

int rangeDays(const QDate &from, const QDate &to)
{
    return int(from.daysTo(to)) + 1;
}

QString rangeCaption(const QDate &from, const QDate &to)
{
    return "с " + from.toString("dd/MM/yyyy") + " по " + to.toString("dd/MM/yyyy");
}

CDlgZPtime::CDlgZPtime(QString nameZP, QWidget *parent)
    : QDialog(parent), m_NameZP(nameZP), m_Centre(ObjectContext::current())
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowStaysOnTopHint);
    placeWindow(this, parent);
    connect(CalcZP, &QPushButton::clicked, this, &CDlgZPtime::slot_CalcZP);
    connect(ShowZP, &QPushButton::clicked, this, &CDlgZPtime::slot_ShowZP);
    const int year = QDate::currentDate().year();
    dateTop->setDate(QDate(year, 1, 1));
    dateEnd->setDate(QDate(year, QDate::currentDate().month(), 1));
}

CDlgZPtime::~CDlgZPtime() = default;

void CDlgZPtime::slot_CalcZP()
{
    if (m_Running || anotherRunActive())
        return;
    const QDate from = dateTop->date();
    const QDate to = dateEnd->date();
    const int days = rangeDays(from, to);
    if (days <= 0) {
        ShowError("Ошибка", "Дата окончания периода раньше даты начала");
        return;
    }
    m_Running = true;
    CalcZP->setEnabled(false);
    {
        // the keys, TmRas and NamePeriod are put back however the call ends
        ObjectGlobals globals(m_Centre);
        TmRas = days;
        NamePeriod = rangeCaption(from, to);
        EngineRequest r;
        r.kind = EngineRequest::MeanLoad;
        r.writeModel = false;  // a what-if period never changes the model
        runEngine(r);
    }
    CalcZP->setEnabled(true);
    m_Running = false;
}

void CDlgZPtime::slot_ShowZP()
{
    showReportPage("Потери в сети 3-20 кВ ЦП " + m_NameZP);
}
