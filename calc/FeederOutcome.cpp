/*
 * Builds and combines the marks a figure carries, and turns them into row suffixes, stored record
 * cells and explanatory text. A FeederOutcome yields marks for its own row through marks() and for
 * a total through inTotal(); totalMarks() folds the latter with FigureMarks::add. setRowMarks()
 * and rowMarks() carry marks in two cells after attrArx's columns, so flagsText() and
 * missingText() must stay in step with fromRecord(). The note functions explain the marks shown,
 * escaping model texts wherever they produce markup.
 */
#include "FeederOutcome.h"

#include "HtmlReport.h"

#include <QSet>

namespace calc {

namespace {

// A total names at most this many feeders it misses; the run list names all.
constexpr int kNamedMissing = 5;

// Backslashes are doubled first; in the other order the one put before a ';' would itself be
// doubled and the name would split on reading. "a;b\c" becomes "a\;b\\c".
QString escapedName(QString name)
{
    name.replace('\\', "\\\\");
    name.replace(';', "\\;");
    return name;
}

}  // namespace

// Leaves notCalculated and partial alone: they describe a single feeder's row, while a total names
// the feeder in missing instead.
void FigureMarks::add(const FigureMarks &o)
{
    estimate = estimate || o.estimate;
    unmet = unmet || o.unmet;
    for (const QString &n : o.missing)
        if (!missing.contains(n))
            missing << n;
}

// The object must already hold the first period's marks: a default one counts as calculated, so
// adding a period without figures to it gives partial. Calculated, then not calculated, gives
// partial with notCalculated cleared; not calculated in both periods stays notCalculated. Once
// set, partial survives later periods.
void FigureMarks::addPeriod(const FigureMarks &o)
{
    add(o);
    if (notCalculated != o.notCalculated) {
        notCalculated = false;
        partial = true;
    }
    partial = partial || o.partial;
}

QString FigureMarks::suffix() const
{
    QString s;
    if (estimate)
        s += estimateMark();
    if (unmet)
        s += unmetMark();
    if (partial)
        s += QStringLiteral(" (рассчитан не за все периоды)");
    // With seven names missing, five are listed and " и еще 2" follows.
    if (!missing.isEmpty()) {
        QStringList named = missing.mid(0, kNamedMissing);
        s += " (без фидеров: " + named.join(", ");
        if (missing.size() > kNamedMissing)
            s += " и еще " + QString::number(missing.size() - kNamedMissing);
        s += ")";
    }
    return s;
}

// Each flag is known by its position, so the order must match the indexes in fromRecord().
// Estimate alone gives "100"; estimate with partial gives "1001".
QString FigureMarks::flagsText() const
{
    QString f{estimate ? "1" : "0"};
    f += unmet ? "1" : "0";
    f += notCalculated ? "1" : "0";
    if (partial)  // rows of several periods only, never stored
        f += "1";
    return f;
}

QString FigureMarks::missingText() const
{
    QStringList names;
    for (const QString &n : missing)
        names << escapedName(n);
    return names.join("; ");
}

// Flags beyond the end of the text read as false, so an empty or three-character record is
// accepted. Names are read character by character because a plain split on ';' would cut an
// escaped one: "ф\;1; ф2" gives "ф;1" and "ф2". Trimming drops the space that the joining adds;
// empty and repeated names are skipped.
FigureMarks FigureMarks::fromRecord(const QString &flags, const QString &missingNames)
{
    FigureMarks m;
    auto flag = [&flags](int i) { return i < flags.size() && flags[i] == QLatin1Char('1'); };
    m.estimate = flag(0);
    m.unmet = flag(1);
    m.notCalculated = flag(2);
    m.partial = flag(3);
    QString name;
    bool escaped = false;
    auto take = [&] {
        const QString n = name.trimmed();
        if (!n.isEmpty() && !m.missing.contains(n))
            m.missing << n;
        name.clear();
    };
    for (const QChar ch : missingNames) {
        if (escaped) {
            name += ch;
            escaped = false;
        } else if (ch == '\\') {
            escaped = true;
        } else if (ch == ';') {
            take();
        } else {
            name += ch;
        }
    }
    // The last name has no ';' after it, so it is taken here.
    take();
    return m;
}

// The leading space is part of the mark because suffix() appends it straight to a name; the notes
// trim it.
QString unmetMark()
{
    return QStringLiteral(" (баланс не сведен)");
}

const QStringList &outcomeAttrs()
{
    static const QStringList names{"ishod", "bez_fid"};
    return names;
}

FigureMarks rowMarks(const QStringList &row)
{
    const int n = attrArx.size();
    if (row.size() <= n)
        return FigureMarks();
    return FigureMarks::fromRecord(row.value(n), row.value(n + 1));
}

// Short rows are padded so the marks land at the fixed index n, and anything past attrArx's
// columns is dropped, so a second call replaces earlier marks instead of adding more cells.
void setRowMarks(QStringList &row, const FigureMarks &marks)
{
    const int n = attrArx.size();
    while (row.size() < n)
        row.append(QString());
    while (row.size() > n)
        row.removeLast();
    if (!marks.isEmpty())
        row << marks.flagsText() << marks.missingText();
}

void FeederOutcome::warn(const QString &text)
{
    if (!text.isEmpty() && !warnings.contains(text))
        warnings << text;
}

void FeederOutcome::warn(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    // The set spares a scan of warnings for every text; inserting as it goes also catches repeats
    // within texts.
    QSet<QString> have(warnings.cbegin(), warnings.cend());
    for (const QString &t : texts)
        if (!t.isEmpty() && !have.contains(t)) {
            have.insert(t);
            warnings << t;
        }
}

QStringList FeederOutcome::reasons() const
{
    QStringList out;
    switch (state) {
    case FeederState::OutOfService:
        out << reason;
        break;
    case FeederState::NotCalculated:
        out << reason;
        out += warnings;
        for (const BrandGap &g : gaps)
            out << brandGapText(g);
        break;
    case FeederState::Calculated:
        for (const BrandGap &g : gaps)
            out << brandGapText(g);
        if (unmet)
            out << balanceNote;
        out += warnings;
        break;
    }
    // A blank reason or balance note disappears here, and a text found both as a gap and as a
    // warning keeps its first place.
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}

FigureMarks FeederOutcome::marks() const
{
    FigureMarks m;
    m.estimate = estimate;
    m.unmet = unmet;
    m.notCalculated = state == FeederState::NotCalculated;
    return m;
}

// A feeder without figures passes on its name, not a flag, so the total's own row is never taken
// for one not calculated.
FigureMarks FeederOutcome::inTotal() const
{
    FigureMarks m;
    m.estimate = estimate;
    m.unmet = unmet;
    if (state == FeederState::NotCalculated)
        m.missing << name;
    return m;
}

FigureMarks totalMarks(const FeederOutcomes &feeders)
{
    FigureMarks m;
    for (const FeederOutcome &f : feeders)
        m.add(f.inTotal());
    return m;
}

// Warnings alone do not get a feeder named, nor does being out of service.
bool noted(const FeederOutcome &o)
{
    return o.estimate || o.unmet || o.state == FeederState::NotCalculated;
}

QStringList outcomeNoteLines(const QVector<NotedFeeder> &feeders)
{
    bool estimate = false, unmet = false, missing = false;
    bool transformers = false, lines = false;
    for (const NotedFeeder &f : feeders) {
        estimate = estimate || f.outcome.estimate;
        unmet = unmet || f.outcome.unmet;
        missing = missing || f.outcome.state == FeederState::NotCalculated;
        // Gaps count only where they made the figures estimates, so the default-transformer and
        // lossless-line sentences appear only when they apply.
        if (f.outcome.estimate)
            for (const BrandGap &g : f.outcome.gaps)
                (g.transformer ? transformers : lines) = true;
    }
    QStringList out;
    if (estimate) {
        QString what = "<p><b>" + HtmlEsc(estimateMark().trimmed())
                       + "</b> — цифры отмеченных строк и итогов, в которые они входят, "
                         "оценочные: в справочнике нет марок названных ниже элементов.";
        if (transformers)
            what += " Трансформатор без марки из справочника принят мощностью "
                    + QString::number(kDefaultTransformerKva)
                    + " кВА по умолчанию: он взял долю нагрузки фидера как трансформатор этой "
                      "мощности, потери в нем не рассчитаны.";
        if (lines)
            what += " Участок без марки из справочника рассчитан без сопротивления и потерь.";
        out << what + "</p>\n";
    }
    // The estimate is left out because its fuller paragraph is already written. The empty name
    // only makes missing non-empty, which is all meanings() tests; it is never printed.
    FigureMarks rest;
    rest.unmet = unmet;
    if (missing)
        rest.missing << QString();
    out += marksNoteLines(rest);
    for (const NotedFeeder &f : feeders) {
        const FeederOutcome &o = f.outcome;
        QStringList parts;
        if (o.estimate)
            for (const BrandGap &g : o.gaps)
                parts << HtmlEsc(brandGapText(g));
        if (o.unmet)
            parts << "баланс не сведен: " + HtmlEsc(o.balanceText);
        if (o.state == FeederState::NotCalculated)
            parts << "не рассчитан: " + HtmlEsc(o.reason);
        if (parts.isEmpty())
            continue;
        out << "<p>" + (f.centre.isEmpty() ? QString() : "ЦП «" + HtmlEsc(f.centre) + "», ")
                   + "фидер «" + HtmlEsc(o.display) + "»: " + parts.join("; ") + "</p>\n";
    }
    return out;
}

namespace {

// The marks shown and what each means.
QVector<QPair<QString, QString>> meanings(const FigureMarks &m)
{
    // notCalculated has no entry, as suffix() shows no mark for it.
    QVector<QPair<QString, QString>> out;
    if (m.estimate)
        out.append({estimateMark().trimmed(),
                    "цифры отмеченных строк и итогов, в которые они входят, оценочные: в "
                    "справочнике не было марок элементов фидера (трансформатор без марки принят "
                    "мощностью "
                        + QString::number(kDefaultTransformerKva)
                        + " кВА, участок без марки рассчитан без потерь)."});
    if (m.unmet)
        out.append({unmetMark().trimmed(),
                    QStringLiteral("нагрузки участков фидера с потерями не равны отпуску в фидер: цифры "
                    "отмеченных строк и итогов, в которые они входят, приближенные.")});
    if (!m.missing.isEmpty())
        out.append({QStringLiteral("(без фидеров: …)"), "названные фидера не рассчитаны: их цифр нет ни в одном "
                                        "итоге, итог называет фидера, которых в нем нет."});
    if (m.partial)
        out.append({QStringLiteral("(рассчитан не за все периоды)"),
                    QStringLiteral("фидер рассчитан не во всех отмеченных периодах: сумма его цифр неполная.")});
    return out;
}

}  // namespace

QStringList marksMeaning(const FigureMarks &m)
{
    QStringList out;
    for (const auto &p : meanings(m))
        out << p.first + " — " + p.second;
    return out;
}

QStringList marksNoteLines(const FigureMarks &m)
{
    QStringList out;
    for (const auto &p : meanings(m))
        out << "<p><b>" + HtmlEsc(p.first) + "</b> — " + HtmlEsc(p.second) + "</p>\n";
    return out;
}

// dailyGraphs decides first, whatever tipRas is; without it, a tipRas of 3 reads as the fill
// factor.
QString methodName(bool dailyGraphs, int tipRas)
{
    if (dailyGraphs)
        return QStringLiteral("суточных графиков");
    // the mean-load load model: 2 (and any negative value) the form factor,
    // any other the fill factor
    if (tipRas == 2 || tipRas < 0)
        return QStringLiteral("средних нагрузок (заданный коэффициент формы)");
    return QStringLiteral("средних нагрузок (коэффициент формы по коэффициенту заполнения)");
}

}  // namespace calc
