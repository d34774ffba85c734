// Benchmark, run by hand: the feeder scheme editor on a large feeder. Times
// opening without a stored scheme (automatic layout), saving, opening again
// (stored scheme), "Добавить линию" (also 200 in a row going right from the
// drawing's edge) and a key step in the shown window (in
// ms; their floor is not a file read), "Обновить" and "Создать схему заново", for feeders of
// 2,000 and 10,000 sections (or the sizes given), each as a multiple of the
// floor P: reading the files the command reads (cat) and writing them once
// with fsync (dd conv=fsync), in the same run. Then key steps (A, D, W, Z) of
// selections spread over the drawing as Ctrl+clicks make them (200 nodes,
// every other node, every node), each until painted, in ms; --keys times
// only these; --open times only the builds (opening laid out, "Обновить",
// "Создать схему заново", each until painted) and the navigation picture.
//
//   bench_editor [--keys | --open] [sections ...]
#include "BusItem.h"
#include "CGraph_DMS.h"
#include "CNavigate.h"
#include "SchemeMenus.h"
#include "QuietUi.h"
#include "SliceRelease.h"
#include "TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTextStream>

#include <numeric>

#include <spawn.h>
#include <time.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// A feeder of n sections: a random tree, a transformer on every third node,
// among the rows of 20 other feeders of 200 sections.
void writeFeeder(int n)
{
    TableRows rows;
    QRandomGenerator rng(7);
    auto row = [](const QString &nfid, int from, int to, bool line, int key) {
        QStringList r;
        for (int j = 0; j < attrUchFid.size(); ++j)
            r << QString();
        r[0] = r[1] = r[2] = "1";
        r[3] = nfid;
        r[4] = (line ? "Участок " : "ТП-") + QString::number(key);
        r[6] = QString::number(from);
        r[7] = line ? QString::number(to) : QString();
        r[8] = line ? "1" : "2";
        r[9] = line ? "АС-35" : "ТМ-250/10";
        r[10] = "0.100";
        r[21] = QString::number(key);
        return r;
    };
    for (int f = 2; f <= 21; ++f)
        for (int i = 1; i <= 200; ++i)
            rows << row(QString::number(f), int(rng.bounded(i)), i, true, i);
    int key = 0;
    for (int i = 1; i <= n; ++i) {
        // mostly a chain with side branches, as feeders are
        const int from = rng.bounded(4) ? i - 1 : int(rng.bounded(i));
        rows << row("1", from, i, true, ++key);
        if (i % 3 == 0)
            rows << row("1", i, 0, false, ++key);
    }
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows, true);
    QStringList f;
    for (int j = 0; j < attrFid.size(); ++j)
        f << QString();
    f[0] = f[1] = f[2] = f[3] = "1";
    f[4] = "Ф-1";
    saveShablonXML("fider", attrFid, "FIDER", "net10_fider", {f}, true);
}

// The floor: the files read with cat and written once with dd conv=fsync.
double floorMs(const QStringList &files)
{
    QElapsedTimer t;
    t.start();
    QStringList script;
    for (const QString &f : files)
        script << QString("cat '%1' > /dev/null").arg(f)
               << QString("dd if='%1' of='%1.floor' conv=fsync status=none").arg(f)
               << QString("rm -f '%1.floor'").arg(f);
    // spawned without a fork: a fork would leave every page of this process
    // copy-on-write, and the next command would pay a page fault per page
    // it writes, which the program never does
    QByteArray text = script.join("; ").toLocal8Bit();
    char sh[] = "sh", c[] = "-c";
    char *argv[] = {sh, c, text.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) == 0)
        waitpid(pid, nullptr, 0);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // as the program starts
    keepFreedMemoryWhileWorking();
    QList<int> sizes;
    bool keysOnly = false, openOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QString(argv[i]) == "--keys")
            keysOnly = true;
        else if (QString(argv[i]) == "--open")
            openOnly = true;
        else
            sizes << QString(argv[i]).toInt();
    }
    if (sizes.isEmpty())
        sizes = {2000, 10000};
    // the longest time the waiting window went without a step; it lets
    // pending events through every 100 ms, as the program's does
    struct GapUi : QuietUi {
        QElapsedTimer last, passed;
        qint64 longest = 0;
        bool open = false;
        void tick()
        {
            if (open)
                longest = qMax(longest, last.elapsed());
            last.start();
        }
        void waitBegin(const QString &) override
        {
            open = true;
            last.start();
            passed.start();
        }
        void waitStep(const QString &, qint64, qint64) override
        {
            tick();
            if (passed.elapsed() >= 100) {
                QCoreApplication::processEvents();
                passed.start();
            }
        }
        void waitEnd() override
        {
            tick();
            open = false;
            ended.start();
        }
        QElapsedTimer ended;  // since the waiting window went
    } quiet;
    setUiHandler(&quiet);
    QTextStream out(stdout);
    for (int n : sizes) {
        TestEnv env;
        setUiHandler(&quiet);
        writeFeeder(n);
        SchemeObject o;
        o.keys = QStringList{"1", "1", "1", "1"};
        o.unom = 10;
        o.names = QStringList{"РЭС", "ПС", "Ф-1"};
        QElapsedTimer t;
        auto report = [&](const char *what, double ms, const QStringList &files) {
            // back in the event loop, as after every command of the program
            QCoreApplication::processEvents();
            if (quiet.longest > 0)
                out << QString("%1 sections, %2: longest gap of the waiting window %3 ms\n")
                           .arg(n)
                           .arg(what)
                           .arg(quiet.longest);
            quiet.longest = 0;
            if (files.isEmpty()) {
                out << QString("%1 sections, %2: %3 ms\n").arg(n).arg(what).arg(ms, 0, 'f', 1);
                out.flush();
                return;
            }
            const double p = floorMs(files);
            out << QString("%1 sections, %2: %3 ms, P %4 ms, %5 P\n")
                       .arg(n)
                       .arg(what)
                       .arg(ms, 0, 'f', 0)
                       .arg(p, 0, 'f', 1)
                       .arg(ms / p, 0, 'f', 1);
            out.flush();
        };
        const QStringList files{env.path("uch_fid.xml"), env.path("fider.xml")};
        const QStringList withScheme = files + QStringList{env.path("sxemafid.xml")};
        if (openOnly) {
            // the builds alone, each until painted, and the navigation picture;
            // beside each the processor time of this thread (what a loaded
            // machine's other work changes least)
            auto cpuMs = [] {
                timespec c;
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c);
                return c.tv_sec * 1e3 + c.tv_nsec / 1e6;
            };
            double cpu = cpuMs();
            t.start();
            CGraph_DMS w(o);
            w.show();
            w.m_pView->viewport()->repaint();
            out << QString("%1 sections, open, laid out, until painted: %2 ms (processor %3 ms)\n")
                       .arg(n)
                       .arg(t.nsecsElapsed() / 1e6, 0, 'f', 0)
                       .arg(cpuMs() - cpu, 0, 'f', 0);
            QCoreApplication::processEvents();
            for (int how : {2, 1}) {
                cpu = cpuMs();
                t.start();
                w.m_pScene->LoadSxems(how);
                w.m_pView->viewport()->repaint();
                out << QString("%1 sections, %2, until painted: %3 ms (processor %4 ms)\n")
                           .arg(n)
                           .arg(how == 2 ? "Обновить" : "Создать схему заново")
                           .arg(t.nsecsElapsed() / 1e6, 0, 'f', 0)
                           .arg(cpuMs() - cpu, 0, 'f', 0);
                QCoreApplication::processEvents();
            }
            cpu = cpuMs();
            t.start();
            const QImage picture = navigationPicture(w.m_pScene, navigationArea(w.m_pView));
            out << QString("%1 sections, navigation picture %2 x %3: %4 ms (processor %5 ms)\n")
                       .arg(n)
                       .arg(picture.width())
                       .arg(picture.height())
                       .arg(t.nsecsElapsed() / 1e6, 0, 'f', 0)
                       .arg(cpuMs() - cpu, 0, 'f', 0);
            out.flush();
            continue;
        }
        if (!keysOnly) {
            t.start();
            CGraph_DMS w(o);
            const double opened = t.nsecsElapsed() / 1e6;
            QElapsedTimer painted;
            painted.start();
            w.show();
            w.m_pView->viewport()->repaint();
            out << QString("%1 sections, open, laid out, until painted: %2 ms\n")
                       .arg(n)
                       .arg(opened + painted.nsecsElapsed() / 1e6, 0, 'f', 0);
            report("open, laid out", opened, files);
            w.m_pScene->m_Rows[0][4] = "изменено";
            w.m_pScene->m_Changed = true;
            t.start();
            w.SaveXmLButton->click();
            report("save rows and scheme", t.nsecsElapsed() / 1e6, withScheme);
        }
        if (!keysOnly) {
            t.start();
            CGraph_DMS w(o);
            // what the user waits for with no waiting window: from its end
            // to the window's first paint
            const double tail = quiet.ended.isValid() ? quiet.ended.nsecsElapsed() / 1e6 : 0;
            report("open, stored scheme", t.nsecsElapsed() / 1e6, withScheme);
            // one edit at a time as a user makes them, the window shown:
            // median of seven, each at another node
            QElapsedTimer painted;
            painted.start();
            w.show();
            QCoreApplication::processEvents();
            out << QString("%1 sections, open: from the waiting window's end to the first paint %2 ms "
                           "(%3 ms of them the first paint)\n")
                       .arg(n)
                       .arg(tail + painted.nsecsElapsed() / 1e6, 0, 'f', 0)
                       .arg(painted.nsecsElapsed() / 1e6, 0, 'f', 0);
            out.flush();
            QVector<BusItem *> nodes;
            for (const SORTED_OBJECT_INF *rec : w.m_pScene->m_Objects)
                if (auto *b = qgraphicsitem_cast<BusItem *>(rec->item))
                    nodes << b;
            auto median = [](QVector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            QVector<double> adds, keys;
            for (int i = 0; i < 7; ++i) {
                BusItem *node = nodes[(i + 1) * nodes.size() / 9];
                t.start();
                w.slot_NodeMenu(QPointF(100, 100), node->m_NodeKey, node);
                w.m_pNodeMenu->AddLineButton->click();
                adds << t.nsecsElapsed() / 1e6;
                QCoreApplication::processEvents();
                w.m_pScene->clearSelection();
                node->setSelected(true);
                QKeyEvent key(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
                t.start();
                QApplication::sendEvent(w.m_pScene, &key);
                keys << t.nsecsElapsed() / 1e6;
            }
            // at the drawing's edge, where the drawing grows: until the next
            // paint is done (a changed scene rectangle rebuilds the index of
            // the items)
            BusItem *edge = nodes.first();
            for (BusItem *b : qAsConst(nodes))
                if (b->pos().x() > edge->pos().x())
                    edge = b;
            QVector<double> edgeAdds;
            for (int i = 0; i < 7; ++i) {
                t.start();
                w.slot_NodeMenu(QPointF(100, 100), edge->m_NodeKey, edge);
                w.m_pNodeMenu->AddLineButton->click();
                w.m_pView->viewport()->repaint();
                edgeAdds << t.nsecsElapsed() / 1e6;
                QCoreApplication::processEvents();
            }
            w.m_pNodeMenu->hide();
            report("Добавить линию, the first after opening", adds.first(), {});
            report("Добавить линию at the right edge, painted (median of 7)", median(edgeAdds), {});
            report("Добавить линию at the right edge, painted (longest of 7)",
                   *std::max_element(edgeAdds.begin(), edgeAdds.end()), {});
            report("Добавить линию (median of 7)", median(adds), {});
            report("key step D (median of 7)", median(keys), {});
            // a rebuild of the scheme (1 anew, 2 updated), then until painted
            auto rebuild = [&](int how, const char *name, const QStringList &read) {
                t.start();
                w.m_pScene->LoadSxems(how);
                const double built = t.nsecsElapsed() / 1e6;
                w.m_pView->viewport()->repaint();
                out << QString("%1 sections, %2, until painted: %3 ms\n")
                           .arg(n)
                           .arg(name)
                           .arg(t.nsecsElapsed() / 1e6, 0, 'f', 0);
                report(name, built, read);
            };
            rebuild(2, "Обновить", withScheme);
            rebuild(1, "Создать схему заново", files);
            // after the new layout, on and on from its rightmost node: the
            // drawing outgrows the scene's own rectangle, whose change would
            // rebuild the index of all items
            QVector<double> runAdds;
            int indexRects = 0;
            QObject::connect(w.m_pScene, &QGraphicsScene::sceneRectChanged,
                             [&indexRects] { ++indexRects; });
            BusItem *tip = nullptr;
            for (const SORTED_OBJECT_INF *rec : w.m_pScene->m_Objects)
                if (auto *b = qgraphicsitem_cast<BusItem *>(rec->item))
                    if (!tip || b->pos().x() > tip->pos().x())
                        tip = b;
            for (int i = 0; i < 200; ++i) {
                t.start();
                w.slot_NodeMenu(QPointF(100, 100), tip->m_NodeKey, tip);
                w.m_pNodeMenu->AddLineButton->click();
                w.m_pView->viewport()->repaint();
                runAdds << t.nsecsElapsed() / 1e6;
                QCoreApplication::processEvents();
                for (int k = w.m_pScene->m_Objects.size() - 1; k >= 0; --k)
                    if (auto *b = qgraphicsitem_cast<BusItem *>(w.m_pScene->m_Objects[k]->item)) {
                        tip = b;
                        break;
                    }
            }
            w.m_pNodeMenu->hide();
            report("Добавить линию 200 on from the right edge, painted (mean)",
                   std::accumulate(runAdds.begin(), runAdds.end(), 0.0) / runAdds.size(), {});
            report("Добавить линию 200 on from the right edge, painted (longest)",
                   *std::max_element(runAdds.begin(), runAdds.end()), {});
            out << QString("%1 sections, Добавить линию 200 on from the right edge: the scene's "
                           "rectangle changed %2 times\n")
                       .arg(n)
                       .arg(indexRects);
        }
        {
            // key steps of selections spread over the whole drawing, in the
            // shown window: D, Z, A, W twice, each until painted
            CGraph_DMS w(o);
            w.show();
            QCoreApplication::processEvents();
            QVector<BusItem *> nodes;
            for (const SORTED_OBJECT_INF *rec : w.m_pScene->m_Objects)
                if (auto *b = qgraphicsitem_cast<BusItem *>(rec->item))
                    nodes << b;
            for (int count : {qMin(200, nodes.size()), nodes.size() / 2, nodes.size()}) {
                w.m_pScene->clearSelection();
                for (int i = 0; i < count; ++i)
                    nodes[int(qint64(i) * nodes.size() / count)]->setSelected(true);
                QVector<double> steps;
                const Qt::Key keys[] = {Qt::Key_D, Qt::Key_Z, Qt::Key_A, Qt::Key_W};
                for (int i = 0; i < 8; ++i) {
                    QKeyEvent key(QEvent::KeyPress, keys[i % 4], Qt::NoModifier);
                    t.start();
                    QApplication::sendEvent(w.m_pScene, &key);
                    w.m_pView->viewport()->repaint();
                    steps << t.nsecsElapsed() / 1e6;
                    QCoreApplication::processEvents();
                }
                std::sort(steps.begin(), steps.end());
                out << QString("%1 sections, key step of %2 of %3 nodes selected, painted: median "
                               "%4 ms, longest %5 ms\n")
                           .arg(n)
                           .arg(count)
                           .arg(nodes.size())
                           .arg(steps[steps.size() / 2], 0, 'f', 1)
                           .arg(steps.last(), 0, 'f', 1);
                out.flush();
            }
        }
    }
    return 0;
}
