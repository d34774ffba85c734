#pragma once
// The list a run of several feeders ends with: the feeders it did not
// calculate and those it calculated with a warning (elements the books lack,
// a balance not met), each with its reasons. It is written beside the loss
// pages after every run and shown when it is not empty.
#include "BrandGaps.h"
#include "CalcRadial.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct FeederNote {
    QString centre;           // the centre's name
    QString feeder;           // the feeder's name; "" for the centre itself
    bool calculated = true;   // false: no results
    QStringList reasons;      // plain text
};

// The notes of one centre's calculation: its feeders as the engine gave them
// (display names with their state suffixes, and each one's elements without
// a brand, and how its loads met its balance) and its log, in which the header
// line of each feeder begins that feeder's lines.
QVector<FeederNote> feederNotes(const QString &centre, const QStringList &names,
                                const QStringList &log, const QVector<calc::BrandGaps> &gaps,
                                const QVector<CalcRadial::FeederFit> &fits);

// "Фидера без расчета и с предупреждениями " + the name of what was run.
QString feederNotesTitle(const QString &objectName);

// Writes the list's page for the run of objectName (kept beside the loss
// pages, also when empty) and shows it when there is a note.
void writeFeederNotes(const QString &objectName, const QString &period,
                      const QVector<FeederNote> &notes);
