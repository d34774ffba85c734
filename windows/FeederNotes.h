#pragma once
// The list a run of several feeders ends with: the feeders it did not
// calculate and those it calculated with a warning (elements the books lack,
// a balance not met, overloaded transformers, other data errors), each with
// its reasons, as the engine's outcome of each feeder gives them. It is
// written beside the loss pages after every run and shown when it is not
// empty.
#include "FeederOutcome.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct FeederNote {
    QString centre;           // the centre's name
    QString feeder;           // the feeder as the pages name it; "" for the centre itself
    bool calculated = true;   // false: no results
    QStringList reasons;      // plain text, each once
};

// The notes of one centre's calculation of so many feeders from their
// outcomes; a centre without feeders is noted itself.
QVector<FeederNote> feederNotes(const QString &centre, int feeders,
                                const calc::FeederOutcomes &outcomes);

// "Фидера без расчета и с предупреждениями " + the name of what was run.
QString feederNotesTitle(const QString &objectName);

// Writes the list's page for the run of objectName (kept beside the loss
// pages, also when empty), with the lines after it (the methods of the
// run), and shows it when there is a note.
void writeFeederNotes(const QString &objectName, const QString &period,
                      const QVector<FeederNote> &notes, const QStringList &after = {});
