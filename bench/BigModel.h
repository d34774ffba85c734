#pragma once
// A large model made like a real enterprise's, for the benchmarks, and the
// physical floor P their figures are measured against.
//
//     QTemporaryDir dir;
//     const BigModel m = makeBigModel(dir.path());          // 3,000 feeders, ~160 MB
//     const double p = floorSeconds(dir.path());            // P of this machine, now
//     const double t = secondsOf([&] { ... one command ... });
//     printf("%.1f P", t / p);
//
// The tables are the ones the program writes (same layout, byte for byte),
// with the reference books and daily graphs of demo/ and a settings file,
// so that every window and calculation can run on them.
#include <QString>
#include <QStringList>

#include <functional>

struct BigModelOptions {
    int feeders = 3000;
    int feedersPerCentre = 10;
    int centresPerDistrict = 30;
    int sectionsPerFeeder = 200;  // on average (half lines, half transformers)
    int bigFeederSections = 2000; // one feeder this large (0: none)
    int bigLineSections = 2000;   // and its 0.4 kV line of this many sections (0: none)
    // Every linesEvery-th feeder has linesPerFeeder 0.4 kV lines with
    // sectionsPerLine sections each.
    int linesEvery = 3;
    int linesPerFeeder = 2;
    int sectionsPerLine = 5;

    // A model of about megabytes of tables: the number of feeders scaled
    // from the default (160 MB); the rest stays.
    static BigModelOptions ofSize(double megabytes);
};

struct BigModel {
    // key paths of objects the benchmarks work on
    QStringList bigFeeder;   // the feeder with bigFeederSections sections
    QStringList calcFeeder;  // a feeder with sectionsPerFeeder sections and 0.4 kV lines
    QStringList centre;      // a supply centre (the one of calcFeeder)
    QStringList district;    // a district (the one of calcFeeder)
    QStringList line04;      // a 0.4 kV line of calcFeeder (npes..nlin)
    QStringList bigLine04;   // the 0.4 kV line of bigFeeder of bigLineSections sections
    int districts = 0, centres = 0, feeders = 0;
    qint64 sections = 0, lines04 = 0, sections04 = 0;
    qint64 tableBytes = 0;   // all model tables together
    bool ok = false;
};

// Writes the model tables (pes, res, zentr, fider, uch_fid, fider04, uch_04),
// kat_lin, kat_tr, grafiki and taskparam into folder (which must exist) and
// creates its net, html and arxives folders. Deterministic for given options.
BigModel makeBigModel(const QString &folder, const BigModelOptions &options = BigModelOptions());

// The model table files of a working folder (pes.xml ... uch_04.xml).
QStringList modelTableFiles(const QString &folder);

// The floor P: `cat` of the model table files to /dev/null plus
// `dd ... conv=fsync` of uch_fid.xml and fider.xml into a scratch file
// beside them; the median of `runs` measurements, in seconds.
double floorSeconds(const QString &folder, int runs = 3);

// Reads every model table of folder whole once, so that each large table
// has the owner index the program keeps beside it (a folder copied by hard
// links, or written by another program, has none that holds yet): the
// model as an earlier session of the program leaves it. Sets the working
// directory to folder.
void keepTableIndexes(const QString &folder);

// The settings the benchmarks calculate with (January 2025, -8.5 °C, load
// factor 1), as the main window would set them.
void setBenchSettings();
// The current-object keys of the object keys names (npes, nres, ...), as the
// object tree sets them on "Вход".
void enterObject(const QStringList &keys);

// Wall-clock seconds f takes.
double secondsOf(const std::function<void()> &f);

// Processor time of this process so far (all its threads, not its child
// processes), in seconds.
double processSeconds();

// Peak resident memory of this process so far, in bytes (0 when unknown).
qint64 peakResidentBytes();
// Resident memory of this process now, in bytes (0 when unknown).
qint64 residentBytes();
// Resets the peak (where the system allows), so the next reading covers
// what follows only; false when it could not.
bool resetPeakResident();
