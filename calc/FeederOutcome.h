#pragma once
// The outcome of one feeder's calculation for the period, made once by the
// engine: calculated, with estimates (elements the books lack), with its
// balance not met (by how much), not calculated (why), and its warnings.
// Every page, total, run list, result file and archive report reads this
// record; nothing is found by reading a page's or the log's text.
#include "BrandGaps.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace calc {

// What a figure holds besides calculated values: the estimates of feeders
// with elements the books lack, the balances not met, and the feeders a
// total misses because they were not calculated.
struct FigureMarks {
    bool estimate = false;       // holds figures of a feeder with estimates
    bool unmet = false;          // holds figures of a feeder whose balance was not met
    bool notCalculated = false;  // the row of a feeder without figures
    bool partial = false;        // a feeder's row over several periods, some without figures
    QStringList missing;         // the feeders a total misses (not calculated)

    bool isEmpty() const
    {
        return !estimate && !unmet && !notCalculated && !partial && missing.isEmpty();
    }
    // A total holding other: its marks, the feeders it misses added once.
    void add(const FigureMarks &other);
    // The same row of another period added (a report of several periods):
    // as add, and a feeder's row calculated in some periods only is partial.
    void addPeriod(const FigureMarks &other);
    // What follows the row's name: " (оценка)", " (баланс не сведен)",
    // " (без фидеров: ф.1, ф.2)"; the row of a feeder not calculated has
    // none (its name says why).
    QString suffix() const;

    // The record of a result row (poteri.xml, arxiv10.xml): the flags
    // estimate, unmet, not calculated as three "0"/"1" characters, and the
    // names of the feeders missed joined by "; " (";" and "\" in a name
    // escaped by "\").
    QString flagsText() const;
    QString missingText() const;
    static FigureMarks fromRecord(const QString &flags, const QString &missing);
};

// " (баланс не сведен)": follows the name of a row whose figures hold a
// feeder whose loads did not meet its energy.
QString unmetMark();

// What each mark shown means, as plain texts "mark — meaning" (an estimate
// in general terms: the pages of a run name the elements), and the same as
// lines under a table (markup).
QStringList marksMeaning(const FigureMarks &shown);
QStringList marksNoteLines(const FigureMarks &shown);

// The attributes of a result row that carry its marks, after attrArx's:
// "ishod" (the flags) and "bez_fid" (the feeders missed). A row without
// marks has neither (the attrArx columns alone); a row with marks has both.
const QStringList &outcomeAttrs();
// The marks of a result row (none for a row of attrArx's columns alone).
FigureMarks rowMarks(const QStringList &row);
// Gives a result row its marks (the row takes attrArx's columns first).
void setRowMarks(QStringList &row, const FigureMarks &marks);

enum class FeederState {
    Calculated,     // figures in every total
    OutOfService,   // switched off all the period: nothing to calculate
    NotCalculated   // no figures in any total, for a reason
};

struct FeederOutcome {
    QString key;      // npes,nres,nzp,nfid
    QString name;     // the feeder's name
    QString display;  // as the pages name it: " Составной", " Отключен 2.00 дней"
    FeederState state = FeederState::Calculated;
    QString reason;       // why it was not calculated, plain text
    BrandGaps gaps;       // its elements whose brand the books lack
    bool estimate = false;  // calculated, and the gaps make its figures estimates
    bool unmet = false;     // calculated, and its loads did not meet its energy
    double misP = 0, misQ = 0;  // what was left unmet, MW, Mvar
    QString balanceText;  // "небаланс P = -0.111 МВт"
    QString balanceNote;  // the balance as its section page says it
    QStringList warnings; // plain texts, each once

    bool calculated() const { return state == FeederState::Calculated; }
    // Adds a warning once; warnings once each.
    void warn(const QString &text);
    void warn(const QStringList &texts);
    // Its reasons for the run list: why it was not calculated (and what
    // else was found), or what its figures carry; empty when nothing.
    QStringList reasons() const;
    // The marks of its own row, and what it brings to a total holding it.
    FigureMarks marks() const;
    FigureMarks inTotal() const;
};
using FeederOutcomes = QVector<FeederOutcome>;

// The marks of a total of these feeders.
FigureMarks totalMarks(const FeederOutcomes &feeders);

// A feeder named under a page's table, with its centre ("" on the pages
// of its centre).
struct NotedFeeder {
    QString centre;
    FeederOutcome outcome;
};
// Whether a feeder is named under the tables of the pages holding it.
bool noted(const FeederOutcome &outcome);

// The lines under a page's table (markup, model texts escaped): what each
// mark says, and every marked feeder with its elements, its balance or why
// it was not calculated; none without feeders.
QStringList outcomeNoteLines(const QVector<NotedFeeder> &feeders);

// The method a centre was calculated with: "средних нагрузок (коэффициент
// формы по коэффициенту заполнения)", "средних нагрузок (заданный
// коэффициент формы)" or "суточных графиков"; tipRas as the centre's.
QString methodName(bool dailyGraphs, int tipRas);

}  // namespace calc
