// Counts of the scheme pictures, run by hand: every feeder and 0.4 kV line of
// the demo (lines without sections too) and the generated schemes, in the
// real editors at 1366 x 768 and in the regime display of what they saved,
// before and after n seeded random additions from the node menu, for each of
// the seeds (SchemeCounts.h says what is counted).
//
//   bench_schemecounts [seeds [additions]]     (defaults: 3 seeds, 20 additions)
//
// LORVA_COUNTS_PICTURES=folder also saves every editor's scene before and
// after the additions as PNG pictures there.
#include "QuietUi.h"
#include "SchemeCounts.h"

#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*");
    const int seeds = argc > 1 ? QString(argv[1]).toInt() : 3;
    const int additions = argc > 2 ? QString(argv[2]).toInt() : 20;
    sc::pictureFolder() = qEnvironmentVariable("LORVA_COUNTS_PICTURES");
    QuietUi quiet;
    QTextStream out(stdout);
    // demo feeders, demo 0.4 kV lines, generated schemes: before, after
    sc::Counts before[3], after[3];
    for (int seed = 1; seed <= seeds; ++seed) {
        TestEnv env;
        setUiHandler(&quiet);
        env.copyDemo();
        const QVector<sc::Case> demo = sc::casesOfModel(true);
        const QVector<sc::Case> generated = sc::addGeneratedSchemes(quint32(seed));
        int i = 0;
        for (const sc::Case &k : demo + generated) {
            const int group = i >= demo.size() ? 2 : k.line04() ? 1 : 0;
            const sc::Result r = sc::measureCase(k, quint32(seed * 1000 + i++), additions);
            before[group] += r.before;
            after[group] += r.after;
            if (r.after.faults() + r.before.faults() > 0 || r.after.struckShare() > 10) {
                out << "seed " << seed << ", " << k.name << " (pictures " << seed * 1000 + i - 1
                    << ")\n  before: " << r.before.text()
                    << "\n  after:  " << r.after.text() << "\n";
                for (const QString &w : r.after.what)
                    if (!w.contains("struck"))
                        out << "    " << w << "\n";
                out.flush();
            }
        }
    }
    auto total = [&](const char *what, const sc::Counts &c) {
        out << what << " (" << c.objects << " schemes): " << c.text() << "\n";
    };
    const char *groups[3] = {"demo feeders", "demo 0.4 kV lines", "generated"};
    for (int g = 0; g < 3; ++g) {
        total(qPrintable(QString("%1, laid out").arg(groups[g])), before[g]);
        total(qPrintable(QString("%1, after the additions").arg(groups[g])), after[g]);
    }
    return 0;
}
