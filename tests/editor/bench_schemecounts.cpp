// Counts of the scheme pictures, run by hand: every feeder and 0.4 kV line of
// the demo (lines without sections too) and the generated schemes, in the
// real editors at 1366 x 768 and in the regime display of what they saved,
// before and after n seeded random additions from the node menu and, apart,
// n seeded edits of any kind made with the mouse, for each of the seeds
// (SchemeCounts.h says what is counted); then the commands pressed
// repeatedly at every node of a fresh editor: "Добавить линию" eight times,
// "Добавить трансформатор" twelve times and six times at every node, and a
// node deleted after a line added at it, followed by "Обновить".
//
//   bench_schemecounts [seeds [edits [repeats]]]   (defaults: 3 seeds, 20 edits, repeats on)
//
// LORVA_COUNTS_PICTURES=folder also saves every editor's scene before and
// after the edits, and the regime display's views, as PNG pictures there.
#include "QuietUi.h"
#include "SchemeCounts.h"

#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*");
    const int seeds = argc > 1 ? QString(argv[1]).toInt() : 3;
    const int edits = argc > 2 ? QString(argv[2]).toInt() : 20;
    const bool repeats = argc > 3 ? QString(argv[3]).toInt() != 0 : true;
    sc::pictureFolder() = qEnvironmentVariable("LORVA_COUNTS_PICTURES");
    QuietUi quiet;
    QTextStream out(stdout);
    const char *groups[3] = {"demo feeders", "demo 0.4 kV lines", "generated"};
    for (sc::Edits mode : {sc::Edits::Additions, sc::Edits::Mixed}) {
        const char *modeName = mode == sc::Edits::Mixed ? "edits of any kind" : "additions";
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
                const quint32 caseSeed = quint32(seed * 1000 + i++);
                const sc::Result r = sc::measureCase(k, caseSeed, edits, mode);
                before[group] += r.before;
                after[group] += r.after;
                const int faults = mode == sc::Edits::Mixed ? r.after.editFaults() : r.after.faults();
                if (r.before.faults() + faults > 0 || r.after.struckShare() > 5) {
                    out << modeName << ", seed " << seed << ", " << k.name << " (pictures " << caseSeed
                        << ")\n  before: " << r.before.text() << "\n  after:  " << r.after.text() << "\n";
                    for (const QString &w : sc::faultsOf(r.before.what + r.after.what).mid(0, 20))
                        out << "    " << w << "\n";
                    out.flush();
                }
            }
        }
        auto total = [&](const QString &what, const sc::Counts &c) {
            out << what << " (" << c.objects << " schemes): " << c.text() << "\n";
        };
        for (int g = 0; g < 3; ++g) {
            total(QString("%1, laid out").arg(groups[g]), before[g]);
            total(QString("%1, after %2 %3").arg(groups[g]).arg(edits).arg(modeName), after[g]);
        }
        out.flush();
    }
    if (!repeats)
        return 0;
    TestEnv env;
    setUiHandler(&quiet);
    env.copyDemo();
    const QVector<sc::Case> demo = sc::casesOfModel();
    const QVector<sc::Case> generated = sc::addGeneratedSchemes(1);
    for (int g = 0; g < 2; ++g) {
        const QVector<sc::Case> &cases = g == 0 ? demo : generated;
        const char *name = g == 0 ? "demo" : "generated";
        sc::Repeats lines, transformers;
        sc::Counts every, deleted;
        for (const sc::Case &k : cases) {
            lines += sc::repeatedAtEveryNode(k, 0, 8);
            if (!k.line04()) {
                transformers += sc::repeatedAtEveryNode(k, 1, 12);
                every += sc::transformersAtEveryNode(k, 6);
            }
            for (bool start : {true, false})
                deleted += sc::deleteAndUpdate(k, start);
        }
        out << name << QString(": \"Добавить линию\" 8 times at one node: ") << lines.text() << "\n";
        out << name << QString(": \"Добавить трансформатор\" 12 times at one node: ") << transformers.text()
            << "\n";
        out << name << QString(": \"Добавить трансформатор\" 6 times at every node: symbols over another ")
            << every.symbolsOver << ", bars over another node's " << every.barsOver << " (" << every.text()
            << ")\n";
        out << name << QString(": a line added at a node, the node (or the new one) deleted, \"Обновить\": ")
            << deleted.nodesDeleted << " nodes deleted, without a word " << deleted.nodesUnsaid
            << "; drawn anew " << deleted.redrawn << ", over another node " << deleted.redrawnOver << "\n";
        out.flush();
    }
    return 0;
}
