// Writes the large model of BigModel.h into a folder and prints its size and
// the floor P measured on it.
//
//   bench_bigmodel [megabytes [folder]]     (default 160 MB, a temporary folder)
//   bench_bigmodel --feeders n [--one-district] [folder]
//
// With a folder the model stays there, e.g. to start the program on it.
// --feeders: the model of n feeders (else of about the megabytes given);
// --one-district: all its centres in one district.
#include "BigModel.h"
#include "Globals.h"
#include "QuietUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool oneDistrict = args.removeAll("--one-district") > 0;
    int feeders = 0;
    const int feedersAt = args.indexOf("--feeders");
    if (feedersAt > 0) {
        feeders = args.value(feedersAt + 1).toInt();
        args.erase(args.begin() + feedersAt, args.begin() + qMin(feedersAt + 2, int(args.size())));
    }
    BigModelOptions o;
    QString folderArg;
    if (feeders > 0) {
        o.feeders = feeders;
        folderArg = args.value(1);
    } else {
        o = BigModelOptions::ofSize(args.size() > 1 ? args[1].toDouble() : 160);
        folderArg = args.value(2);
    }
    if (oneDistrict)
        o.centresPerDistrict = (o.feeders + o.feedersPerCentre - 1) / o.feedersPerCentre;
    QTemporaryDir temp;
    const QString folder = !folderArg.isEmpty() ? QDir(folderArg).absolutePath() : temp.path();
    QDir().mkpath(folder);
    QuietUi quiet;
    setUiHandler(&quiet);
    QTextStream out(stdout);
    BigModel m;
    const double make = secondsOf([&] { m = makeBigModel(folder, o); });
    if (!m.ok) {
        out << "could not write the model into " << folder << "\n";
        return 1;
    }
    out << m.districts << " districts, " << m.centres << " centres, " << m.feeders << " feeders, "
        << m.sections << " sections, " << m.lines04 << " 0.4 kV lines, " << m.sections04
        << " 0.4 kV sections: " << QString::number(m.tableBytes / 1048576.0, 'f', 1)
        << " MB of tables, written in " << QString::number(make, 'f', 1) << " s\n";
    out << "large feeder " << m.bigFeeder.join(',') << ", calculated feeder "
        << m.calcFeeder.join(',') << ", 0.4 kV line " << m.line04.join(',')
        << ", large 0.4 kV line " << m.bigLine04.join(',') << "\n";
    out.flush();
    out << "P = " << QString::number(floorSeconds(folder), 'f', 3) << " s\n";
    setUiHandler(nullptr);
    return 0;
}
