#include "CDlgZPtime.h"

#include "CommandGuard.h"
#include "Globals.h"
#include "HtmlReport.h"
#include "LossReports.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "WindowPlace.h"
#include "WorkDirLock.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Qt inserts a digit typed into a date field and refuses the result when the
// section is already full ("01" and a typed "5"), so typed digits seemed to
// do nothing: a digit typed at the start of a section, or into a full one,
// replaces the section instead, as when the section is selected.
class DateTyping : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *edit = qobject_cast<QDateEdit *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        const QLineEdit *line = edit ? edit->findChild<QLineEdit *>() : nullptr;
        const QDateTimeEdit::Section section = edit ? edit->currentSection()
                                                    : QDateTimeEdit::NoSection;
        if (!line || key->text().size() != 1 || section == QDateTimeEdit::NoSection)
            return false;
        const QChar typed = key->text().at(0);
        if (!typed.isDigit()) {
            // a completed section moves on to the next one by itself: the
            // separator typed after it must not skip that one as well
            const int at = line->selectionStart();
            return typed.isPrint() && line->hasSelectedText() && at > 0
                   && !line->text().at(at - 1).isDigit()
                   && line->selectedText() == edit->sectionText(section);
        }
        if (line->hasSelectedText())
            return false;
        const QString text = line->text();
        const int cursor = line->cursorPosition();
        int start = cursor;
        while (start > 0 && text.at(start - 1).isDigit())
            --start;
        const int full = section == QDateTimeEdit::YearSection ? 4 : 2;
        if (cursor == start || edit->sectionText(section).size() >= full)
            edit->setSelectedSection(section);
        return false;
    }
};

} // namespace

void makeDateTypable(QDateEdit *edit)
{
    edit->installEventFilter(new DateTyping(edit));
}

QPair<QDate, QDate> periodDates(const QString &period, const QString &year)
{
    bool okYear = false, okPeriod = false;
    const int y = year.toInt(&okYear);
    const int p = period.toInt(&okPeriod);
    if (!okYear || !okPeriod || p < 1 || p > 13 || !QDate(y, 1, 1).isValid()) {
        // no period of the model: the current month
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    if (p == 13)
        return {QDate(y, 1, 1), QDate(y, 12, 31)};
    const QDate first(y, p, 1);
    return {first, first.addMonths(1).addDays(-1)};
}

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
    // its run writes pages and logs
    viewOnlyWhileReadOnly(this);
    viewOnlyWrites({CalcZP});
    placeWindow(this, parent);
    connect(CalcZP, &QPushButton::clicked, this, &CDlgZPtime::slot_CalcZP);
    connect(ShowZP, &QPushButton::clicked, this, &CDlgZPtime::slot_ShowZP);
    // the period of the main window, which the centre's other runs use
    const QPair<QDate, QDate> period = periodDates(pMec, pYear);
    dateTop->setDate(period.first);
    dateEnd->setDate(period.second);
    makeDateTypable(dateTop);
    makeDateTypable(dateEnd);
}

CDlgZPtime::~CDlgZPtime() = default;

void CDlgZPtime::slot_CalcZP()
{
    if (m_Running || anotherRunActive() || refusedWhileReadOnly(windowTitle()))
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
    // a run that fails (memory exhausted, say) ends with a box, the window stays usable
    runCommand("расчета потерь ЦП «" + m_NameZP + "» за период", [&] {
        // the keys, TmRas and NamePeriod are put back however the call ends
        ObjectGlobals globals(m_Centre);
        TmRas = days;
        NamePeriod = rangeCaption(from, to);
        EngineRequest r;
        r.kind = EngineRequest::MeanLoad;
        r.writeModel = false;  // a what-if period never changes the model
        runEngine(r);
    });
    CalcZP->setEnabled(true);
    m_Running = false;
}

void CDlgZPtime::slot_ShowZP()
{
    showReportPage("Потери в сети 3-20 кВ ЦП " + m_NameZP);
}
