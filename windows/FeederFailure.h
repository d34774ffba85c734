#pragma once
// What a feeder's calculation that gave no results shows in place of its
// pages of zeros: why (its outcome's reasons) and which sections carry more
// than their rating at the feeder's mean load.
#include <QString>
#include <QStringList>
#include <QVector>

// A section at the feeder's mean load: a line by its current (A) against the
// brand's allowed current, a transformer by its apparent power (kVA) against
// its rated power.
struct SectionLoad {
    QString name;      // the section's comment
    QString nodes;     // "1-2"
    QString brand;
    bool transformer = false;
    double rating = 0;  // A or kVA
    double load = 0;    // A or kVA
    double percent() const { return rating > 0 ? load / rating * 100 : 0; }
};

// The feeder's mean load and its sections loaded beyond their rating.
struct FeederLoadCheck {
    double energy = 0;  // thousand kWh (enerp × pk_Nagr)
    double days = 0;    // TmRas less the days out of service
    double meanMW = 0;  // energy over the days
    QVector<SectionLoad> overloaded;  // in the order of the section table
};

// The sections of the feeder (keys npes, nres, nzp, nfid) loaded beyond their
// rating when its given energy flows as a mean load: transformers share the
// load as the mean-load method gives it out (given energies, load factors,
// the rest by rated power, scaled to the feeder's load), lines carry what is
// fed beyond them from node 0.
FeederLoadCheck checkFeederLoads(const QStringList &feederKeys);

// Body (HtmlBody mode 2) of the page of a feeder without results: why (the
// reasons of its outcome) and the overloaded sections.
QStringList feederFailureLines(const QString &feederName, const QStringList &reasons,
                               const FeederLoadCheck &check);
