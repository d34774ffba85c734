/*
 * Reduces the outcomes of a centre's feeders to the notes worth telling and lays a list of notes
 * out as an HTML page. A note carries its centre's name, so the notes of several centres can be
 * joined into one list before the page is written. The page's title comes from feederNotesTitle.
 */
#include "FeederNotes.h"

#include "HtmlReport.h"

QVector<FeederNote> feederNotes(const QString &centre, int feeders,
                                const calc::FeederOutcomes &outcomes)
{
    QVector<FeederNote> notes;
    if (feeders == 0) {
        // calculated is false here, so writeFeederNotes counts the centre as one more item not
        // calculated.
        notes.append({centre, QString(), false, {"Для ЦП " + centre + " не заведены фидера"}});
        return notes;
    }
    for (const calc::FeederOutcome &o : outcomes) {
        const QStringList reasons = o.reasons();
        // A feeder that was not calculated is kept even when its outcome gives no reasons.
        if (o.calculated() && reasons.isEmpty())
            continue;
        notes.append({centre, o.display, o.calculated(), reasons});
    }
    return notes;
}

QString feederNotesTitle(const QString &objectName)
{
    return "Фидера без расчета и с предупреждениями " + objectName;
}

void writeFeederNotes(const QString &objectName, const QString &period,
                      const QVector<FeederNote> &notes, const QStringList &after)
{
    int failed = 0;
    for (const FeederNote &n : notes)
        failed += n.calculated ? 0 : 1;
    QStringList lines;
    lines << "<th>ЦП</th><th>Фидер</th><th>Результат</th><th>Причины</th></tr>\n";
    for (const FeederNote &n : notes) {
        QStringList why;
        // Reasons are escaped one by one before they are joined, so the breaks put between them
        // remain markup.
        for (const QString &r : n.reasons)
            why << HtmlEsc(r);
        lines << "<tr BGCOLOR = '" + QString(n.calculated ? "#FFFFFF" : "#FFDDDD") + "'><td>"
                     + HtmlEsc(n.centre) + "</td><td>" + HtmlEsc(n.feeder) + "</td><td>"
                     + (n.calculated ? "рассчитан с предупреждением" : "не рассчитан")
                     + "</td><td>" + why.join("<br>") + "</td></tr>\n";
    }
    lines << "</table>\n";
    lines << "<p>"
                 + (notes.isEmpty()
                        ? QString("Все фидера рассчитаны, предупреждений нет.")
                        : "Не рассчитано: " + QString::number(failed)
                              + "; рассчитано с предупреждением: "
                              + QString::number(notes.size() - failed) + ".")
                 + "</p>\n";
    // These lines go in unescaped, so the caller passes finished HTML.
    lines += after;
    // kept beside the pages after every run; shown when there is something to say
    HtmlBody(feederNotesTitle(objectName), period, lines, notes.isEmpty() ? 0 : 1);
}
