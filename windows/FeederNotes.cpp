#include "FeederNotes.h"

#include "HtmlReport.h"

namespace {

const QString kHeaderEdge = QStringLiteral("--------------------- ");

bool feederHeader(const QString &line)
{
    return line.startsWith(kHeaderEdge) && line.endsWith(kHeaderEdge);
}

// The weight of a log line: its asterisks after leading blanks and dots
// ("***" a data error, "****" a grave one).
int weight(const QString &line)
{
    int i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '.'))
        ++i;
    int stars = 0;
    while (i + stars < line.size() && line[i + stars] == '*')
        ++stars;
    return stars;
}

// The line without its blanks, dots and asterisks in front.
QString plain(const QString &line)
{
    int i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '.' || line[i] == '*'))
        ++i;
    return line.mid(i).trimmed();
}

// Data errors of the feeder's own calculation in some lines: "***" and
// more, the brand lines left to the elements (named apart) and the remarks
// of the 0.4 kV estimate ("...*** Не задана сеть 0,4 кВ", its lines not
// described) left out.
QStringList errors(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (weight(l) >= 3 && !l.trimmed().startsWith('.')
            && !l.contains(QStringLiteral("задана неверная марка")))
            out << plain(l);
    return out;
}

}  // namespace

QVector<FeederNote> feederNotes(const QString &centre, const QStringList &names,
                                const QStringList &log, const QVector<calc::BrandGaps> &gaps,
                                const QVector<CalcRadial::FeederFit> &fits)
{
    // the lines of the centre itself, then of each feeder in turn
    QStringList centreLines;
    QVector<QStringList> feederLines;
    for (const QString &line : log) {
        if (feederHeader(line))
            feederLines.append(QStringList());
        else if (feederLines.isEmpty())
            centreLines << line;
        else
            feederLines.last() << line;
    }
    QVector<FeederNote> notes;
    if (names.isEmpty()) {
        // a centre without feeders
        QStringList why = errors(centreLines);
        for (const QString &line : log)
            if (line.contains(QStringLiteral("не заведены фидера")))
                why << plain(line);
        if (!why.isEmpty())
            notes.append({centre, QString(), false, why});
        return notes;
    }
    for (int f = 0; f < names.size(); ++f) {
        const QStringList lines = feederLines.value(f);
        const QString display = names[f];
        FeederNote n;
        n.centre = centre;
        const int br = display.indexOf(QLatin1String("<br>"));
        n.feeder = br >= 0 ? display.left(br) : display;
        if (br < 0 && display.endsWith(QStringLiteral(" Отключен"))) {
            n.calculated = false;
            n.reasons << "отключен весь расчетный период";
        } else if (br >= 0) {
            // no results: the calculation's reasons, the centre's when the
            // feeder has none, else what its name says
            n.calculated = false;
            n.reasons = errors(lines);
            for (const calc::BrandGap &g : gaps.value(f))
                n.reasons << brandGapText(g);
            if (n.reasons.isEmpty())
                n.reasons = errors(centreLines);
            if (n.reasons.isEmpty())
                n.reasons << display.mid(br + 4);
        } else {
            for (const calc::BrandGap &g : gaps.value(f))
                n.reasons << brandGapText(g);
            const QString balance = fits.value(f).pageNote();
            if (!balance.isEmpty())
                n.reasons << balance;
            n.reasons += errors(lines);
            if (n.reasons.isEmpty())
                continue;
        }
        notes.append(n);
    }
    return notes;
}

QString feederNotesTitle(const QString &objectName)
{
    return "Фидера без расчета и с предупреждениями " + objectName;
}

void writeFeederNotes(const QString &objectName, const QString &period,
                      const QVector<FeederNote> &notes)
{
    int failed = 0;
    for (const FeederNote &n : notes)
        failed += n.calculated ? 0 : 1;
    QStringList lines;
    lines << "<th>ЦП</th><th>Фидер</th><th>Результат</th><th>Причины</th></tr>\n";
    for (const FeederNote &n : notes) {
        QStringList why;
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
    // kept beside the pages after every run; shown when there is something to say
    HtmlBody(feederNotesTitle(objectName), period, lines, notes.isEmpty() ? 0 : 1);
}
