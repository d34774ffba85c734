/*
 * Builds a synthetic network as a folder of XML tables and supplies the measuring tools for
 * benchmarks on it. makeBigModel walks centres, feeders, sections and 0.4 kV lines in one pass,
 * collects rows in one TableText for each table and writes them at the end. The random generator
 * has a fixed seed, so equal options give equal rows as long as the order of the draws is kept.
 * The helpers that follow set the program's globals for a run, and the last ones read time and
 * memory of the process.
 */
#include "BigModel.h"

#include "FileUtil.h"
#include "Globals.h"
#include "TableFile.h"
#include "TableSave.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {

// Wire and transformer brands of demo/kat_lin.xml and demo/kat_tr.xml.
const char *const kLines10[] = {"АС-35", "АС-50", "АС-70", "АС-95", "АС-120", "ААБл-3х70",
                                "ААБл-3х95", "ААБл-3х120", "ААБл-3х150", "АСБ-3х95"};
// Runs in step with kTransKva: one index picks the brand and its rating, as with "ТМ-250/10" and
// 250 at index 2. A change to one list needs the same change to the other.
const char *const kTrans10[] = {"ТМ-100/10", "ТМ-160/10", "ТМ-250/10", "ТМ-400/10",
                                "ТМ-630/10", "ТМГ-160/10", "ТМГ-250/10", "ТМГ-400/10"};
const int kTransKva[] = {100, 160, 250, 400, 630, 160, 250, 400};
const char *const kLines04[] = {"А-35", "А-50", "СИП-2 3х35+1х54.6", "СИП-2 3х50+1х54.6"};
// The row builders take an index modulo 8 here and modulo 4 in kLines04, so these numbers must
// follow the lengths of the lists.
const char *const kStreets[] = {"ул. Садовая", "ул. Лесная", "ул. Центральная", "пер. Школьный",
                                "СНТ Рябинка", "ул. Молодежная", "мкр. Северный", "ул. Заречная"};

// One table file in the layout the table writer produces.
class TableText
{
public:
    // The root's start tag is left open on purpose: the first row closes it with ">", and write
    // closes it with "/>" when the table has no rows.
    TableText(const QStringList &attrs, const char *rowElem, const char *rootElem)
        : m_rowElem(rowElem), m_rootElem(rootElem)
    {
        for (const QString &a : attrs)
            m_attrs.append(" " + a.toUtf8() + "=\"");
        m_data.reserve(1 << 20);
        m_data += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
        m_data += m_rootElem;
        m_data += " created=\"" + nowStamp().toUtf8() + "\" modeling_authority=\"TAVIR\"";
    }
    // Values are matched to attributes by position. Missing ones at the end are written as empty
    // attributes and surplus ones are dropped, so a wrong order gives a well-formed file with
    // values under the wrong names.
    void row(const QList<QByteArray> &values)
    {
        if (m_rows++ == 0)
            m_data += ">\n";
        m_data += "  <";
        m_data += m_rowElem;
        for (int j = 0; j < m_attrs.size(); ++j) {
            m_data += m_attrs[j];
            const QByteArray &v = j < values.size() ? values[j] : QByteArray();
            // Going byte by byte is fine for Cyrillic text: the bytes of a multi-byte UTF-8
            // character never equal one of these ASCII signs.
            for (char c : v) {
                switch (c) {
                case '&': m_data += "&amp;"; break;
                case '<': m_data += "&lt;"; break;
                case '>': m_data += "&gt;"; break;
                case '"': m_data += "&quot;"; break;
                default: m_data += c;
                }
            }
            m_data += '"';
        }
        m_data += "/>\n";
    }
    qint64 rows() const { return m_rows; }
    // The end tag goes onto a copy, so m_data stays open for more rows. The size is added to bytes
    // before the write is tried, and so counts even when the write fails.
    bool write(const QString &path, qint64 *bytes)
    {
        QByteArray data = m_data;
        if (m_rows == 0)
            data += "/>\n";
        else
            data += "</" + m_rootElem + ">\n";
        *bytes += data.size();
        return writeFileAtomic(path, data);
    }

private:
    QByteArray m_rowElem, m_rootElem;
    QList<QByteArray> m_attrs;
    QByteArray m_data;
    qint64 m_rows = 0;
};

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// QByteArray::number uses a decimal point whatever the system locale, so 0.5 becomes "0.500".
QByteArray f(double v, int decimals = 3)
{
    return QByteArray::number(v, 'f', decimals);
}

bool copyFile(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return writeFileAtomic(to, in.readAll());
}

// The environment variable goes before the path built in at compile time, which lets a moved
// source tree still supply the catalogues.
QString demoFolder()
{
    const QByteArray env = qgetenv("LORVA_SOURCE_DIR");
    return (env.isEmpty() ? QString(LORVA_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(env))
           + "/demo";
}

} // namespace

BigModelOptions BigModelOptions::ofSize(double megabytes)
{
    BigModelOptions o;
    // The default feeder count stands for 160 megabytes: 80 gives half of it, rounded to the
    // nearest whole number, and a tiny size still gives one feeder.
    o.feeders = qMax(1, int(o.feeders * megabytes / 160.0 + 0.5));
    // In a small model the large feeder is held to twice the usual number of sections, or it would
    // make up most of the network.
    if (o.feeders < 20)
        o.bigFeederSections = qMin(o.bigFeederSections, o.sectionsPerFeeder * 2);
    return o;
}

QStringList modelTableFiles(const QString &folder)
{
    QStringList out;
    for (const char *b : {"pes", "res", "zentr", "fider", "uch_fid", "fider04", "uch_04"})
        out << folder + "/" + b + ".xml";
    return out;
}

BigModel makeBigModel(const QString &folder, const BigModelOptions &o)
{
    BigModel m;
    QDir dir(folder);
    for (const char *sub : {"net", "html", "arxives"})
        dir.mkpath(sub);
    // Every draw moves this one sequence on, so adding, removing or reordering a draw changes all
    // random values after it, and timings no longer compare with earlier runs.
    QRandomGenerator rnd(20250215);

    TableText pes(attrPES, "PES", "net10_PES"), res(attrRES, "RES", "net10_RES"),
        zentr(attrZP, "ZP", "net10_ZP"), fider(attrFid, "FIDER", "net10_fider"),
        uch(attrUchFid, "UCH_FID", "net10_uch_fid"), f04(attrFid04, "FID04", "net10_Fid04"),
        u04(attrUch04, "UCH_04", "net10_uch_04");
    pes.row({"1", "Северные электрические сети"});

    // At least 1, because both are divisors below.
    const int perCentre = qMax(1, o.feedersPerCentre);
    const int perDistrict = qMax(1, o.centresPerDistrict);
    // Rounded up so that the last feeders get a centre too: 25 feeders at 10 a centre give (25 +
    // 9) / 10 = 3 centres, the last with five.
    const int centres = (o.feeders + perCentre - 1) / perCentre;
    // the large feeder stands in the middle of the file, the calculated one
    // in the second half; both in other centres
    const int bigIndex = o.bigFeederSections > 0 ? o.feeders / 2 : -1;
    // With 100 feeders the large one is number 50 and the calculated one 75, counted from 0.
    int calcIndex = (o.feeders * 3) / 4;
    if (calcIndex == bigIndex)
        calcIndex = (calcIndex + 1) % o.feeders;
    // Moves the calculated feeder on to one that gets 0.4 kV lines: 75 with linesEvery 4 becomes
    // 76. The search ends at the latest when it wraps round to 0, a multiple of any step.
    while (o.linesEvery > 0 && calcIndex % o.linesEvery != 0 && o.feeders > 1)
        calcIndex = (calcIndex + 1) % o.feeders;
    // The search may have stopped on the large feeder. A whole step of linesEvery leads to another
    // feeder with lines, unless it wraps past the end of the list.
    if (calcIndex == bigIndex)
        calcIndex = (calcIndex + o.linesEvery) % o.feeders;

    // Counts feeders through the whole model, while k starts again at each centre; the chosen
    // indexes above are compared with this one.
    int fi = 0;
    for (int z = 0; z < centres; ++z) {
        // Numbers start at 1 and the centre number starts again in each district: with five
        // centres a district, z = 7 is centre 3 of district 2.
        const QByteArray nres = n(z / perDistrict + 1), nzp = n(z % perDistrict + 1);
        // The first centre of a district also writes the district's row, so a district never
        // appears without a centre.
        if (z % perDistrict == 0) {
            res.row({"1", nres, "РЭС-" + nres + " " + kStreets[z % 8] + " район",
                     "Д-" + nres, "0", ""});
            ++m.districts;
        }
        // Holds for z = 3, 10, 17 and so on. It also decides the voltages of the centre's row and
        // the transformer brands of its feeders.
        const bool six = z % 7 == 3;  // some centres of 6 kV
        zentr.row({"1", nres, nzp, "ПС 110/" + QByteArray(six ? "6" : "10") + " кВ №" + nzp
                                       + " " + kStreets[z % 8] + ", СШ " + n(z % 2 + 1),
                   "ПС-" + n(z + 1), "0.000", "0.42", six ? "6" : "10", six ? "6.3" : "10.5",
                   six ? "6.1" : "10.2", "0.62", "1.08", "0.35", "1", "1", n(6000 + z % 9 * 400)});
        ++m.centres;
        for (int k = 0; k < perCentre && fi < o.feeders; ++k, ++fi) {
            const QByteArray nfid = n(k + 1);
            const QList<QByteArray> keys{"1", nres, nzp, nfid};
            if (fi == bigIndex)
                m.bigFeeder = QStringList{"1", QString(nres), QString(nzp), QString(nfid)};
            if (fi == calcIndex) {
                m.calcFeeder = QStringList{"1", QString(nres), QString(nzp), QString(nfid)};
                m.centre = m.calcFeeder.mid(0, 3);
                m.district = m.calcFeeder.mid(0, 2);
            }
            // sections: spread around the mean, the large feeder as asked
            int count = o.sectionsPerFeeder;
            // The calculated feeder keeps exactly the asked number of sections, so its calculation
            // has a known size. Others vary from half to one and a half times that: 20 gives 10 to
            // 30.
            if (fi == bigIndex)
                count = o.bigFeederSections;
            else if (fi != calcIndex && o.sectionsPerFeeder >= 4)
                count = o.sectionsPerFeeder / 2 + int(rnd.bounded(o.sectionsPerFeeder + 1));
            // Half the sections are lines and the rest transformers: 21 gives 10 and 11. There is
            // at least one line, since the transformers need a node to stand on.
            const int nLines = qMax(1, count / 2), nTr = qMax(0, count - nLines);
            // the large feeder carries the load of a common one, spread over
            // its transformers
            const double scale = fi == bigIndex && count > o.sectionsPerFeeder
                                     ? double(o.sectionsPerFeeder) / count
                                     : 1.0;
            const char *const trBrand = six ? "/6" : "/10";
            double kva = 0;
            // lines: node i hangs on an earlier node, a tree from node 0 (the bus)
            for (int i = 1; i <= nLines; ++i) {
                // For i = 5 the parent is one of the nodes 1 to 4. Since it always has a smaller
                // number than the node itself, no loop can arise and each node is connected to
                // node 0.
                const int parent = i == 1 ? 0 : int(rnd.bounded(i - 1)) + 1;
                QList<QByteArray> r = keys;
                const QByteArray street = kStreets[(i + fi) % 8];
                // The first section is the cable leaving the centre and takes a brand from index 7
                // to 9 of kLines10; the later ones are overhead lines with index 0 to 4.
                r << (i == 1 ? QByteArray("Кабельный выход от ПС, яч. ") + nfid
                             : "ВЛ-10 кВ оп. " + n(parent * 10) + "-" + n(i * 10))
                  << (i % 3 == 0 ? street : QByteArray()) << n(parent) << n(i) << "1"
                  << kLines10[(i == 1 ? 7 : 0) + int(rnd.bounded(i == 1 ? 3 : 5))]
                  << f(0.05 + rnd.generateDouble() * 0.9) << "" << "" << "" << "" << "0"
                  << "0" << "0" << "0" << "0" << "0" << n(i);
                uch.row(r);
            }
            for (int i = 0; i < nTr; ++i) {
                // From 1 to nLines, so a transformer stands on a line node and not directly on the
                // bus.
                const int at = 1 + int(rnd.bounded(nLines));
                const int b = int(rnd.bounded(8));
                kva += kTransKva[b];
                QByteArray brand = kTrans10[b];
                // The catalogue names are for 10 kV; in a 6 kV centre "ТМ-250/10" becomes
                // "ТМ-250/6".
                if (six)
                    brand.replace("/10", trBrand);
                // One transformer in four, beginning with the first, gets an energy figure with
                // "1" in the column before it; the others get "3" and a zero.
                const bool energy = i % 4 == 0;
                QList<QByteArray> r = keys;
                // Transformer nodes are numbered on from the line nodes, so with 10 lines the
                // first is node 11 and no number in the feeder is used twice.
                r << "ТП-" + n(fi * 10 + i % 10) + n(i) + " КТП " + n(kTransKva[b]) + " кВА"
                  << QByteArray(kStreets[(i + fi) % 8]) + ", " + n(1 + i % 97)
                  << n(at) << n(nLines + 1 + i) << "2" << brand << "" << (energy ? "1" : "3")
                  << (energy ? f((20 + rnd.generateDouble() * 60) * scale) : QByteArray("0"))
                  << "0.40"
                  << "0" << "0" << "0" << "0" << (i % 50 == 7 ? "1" : "0") << "0" << "0"
                  << n(nLines + 1 + i);
                uch.row(r);
            }
            m.sections += nLines + nTr;
            // mean load about a quarter of the rated power over 31 days
            const double enerp = kva * scale * 0.25 * 24 * 31 / 1000;
            const bool bigLine = fi == bigIndex && o.bigLineSections > 0;
            const bool lines =
                bigLine || (o.linesEvery > 0 && fi % o.linesEvery == 0 && o.linesPerFeeder > 0);
            // For 1000 kVA of transformers and no scaling the energy is 1000 * 0.25 * 24 * 31 /
            // 1000 = 186.000, and the next column gets 0.6 of it, 111.600. The "4" or "3" depends
            // on whether lines follow, so it must agree with the check below.
            fider.row(QList<QByteArray>(keys)
                      << "ф." + nzp + "-" + nfid + " " + kStreets[fi % 8] << nzp + "-" + nfid
                      << "0" << f(enerp) << f(enerp * 0.6) << (lines ? "4" : "3") << "0.42"
                      << "0.62" << "0.35" << "0.00" << "65.00" << "1" << "0" << "0" << "0"
                      << "0" << "0" << "1.08");
            if (!lines)
                continue;
            // TP numbers stay within 1..999, as the data entry allows
            const int linesHere = bigLine ? 1 : o.linesPerFeeder;
            for (int l = 1; l <= linesHere; ++l) {
                const QByteArray nlin = n(l);
                // The first 0.4 kV line of the calculated feeder is remembered for the benchmarks;
                // line04 stays empty when the options ask for no lines.
                if (fi == calcIndex && l == 1)
                    m.line04 = m.calcFeeder + QStringList{QString(nlin)};
                if (bigLine)
                    m.bigLine04 = m.bigFeeder + QStringList{QString(nlin)};
                f04.row(QList<QByteArray>(keys)
                        << nlin << "ВЛ-0,4 кВ " + QByteArray(kStreets[(l + fi) % 8])
                        << n(1 + (fi * 10 + l) % 999) << n(1 + l % 2) << "1" << f(0.3 + rnd.generateDouble())
                        << f(rnd.generateDouble() * 0.4) << f(rnd.generateDouble() * 0.2)
                        << (l % 2 ? "50" : "70") << "0.10" << "0.70" << "0.48" << "0.30"
                        << f(5 + rnd.generateDouble() * 20));
                ++m.lines04;
                const int sections = bigLine ? o.bigLineSections : o.sectionsPerLine;
                // Each section ends in a new node s and begins at an earlier one. In a chain
                // section 3 runs from node 2 to 3; the first section starts at node 0 in both
                // forms.
                for (int s = 1; s <= sections; ++s) {
                    // the large line a tree, the others a chain
                    const int from = bigLine && s > 1 ? int(rnd.bounded(s - 1)) + 1 : s - 1;
                    u04.row(QList<QByteArray>(keys)
                            << nlin << "Магистраль, оп. " + n(from * 4) + "-" + n(s * 4)
                            << n(from) << n(s) << kLines04[(s + l) % 4] << "А-35"
                            << n(40 + int(rnd.bounded(120))) << "0" << n(int(rnd.bounded(20)))
                            << n(int(rnd.bounded(20))) << n(int(rnd.bounded(20))) << "0" << n(s));
                    ++m.sections04;
                }
            }
        }
    }
    // The number of feeders really written, taken from the running index and not from the options.
    m.feeders = fi;
    const QString base = folder + "/";
    qint64 bytes = 0;
    // The chain stops at the first write that fails. Later tables are then not written, and
    // tableBytes covers those tried so far.
    bool ok = pes.write(base + "pes.xml", &bytes) && res.write(base + "res.xml", &bytes)
              && zentr.write(base + "zentr.xml", &bytes) && fider.write(base + "fider.xml", &bytes)
              && uch.write(base + "uch_fid.xml", &bytes)
              && f04.write(base + "fider04.xml", &bytes) && u04.write(base + "uch_04.xml", &bytes);
    m.tableBytes = bytes;
    const QString demo = demoFolder();
    // The demo catalogues hold the brands used in the rows above. After an earlier failure the
    // copying is skipped, as ok is tested first.
    for (const char *file : {"kat_lin.xml", "kat_tr.xml", "grafiki.xml"})
        ok = ok && copyFile(demo + "/" + file, base + file);
    ok = ok
         && writeFileAtomic(base + "taskparam.xml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TaskTool created=\""
                                + nowStamp().toUtf8()
                                + "\" modeling_authority=\"TAVIR\">\n  <Params korPn=\"1.00\" "
                                  "period=\"1\" year=\"2025\" temp=\"-8.5\" kholi=\"0.80\" "
                                  "balance=\"0\" tranzit=\"0\" Izol=\"1\" Model=\"big\"/>\n"
                                  "</TaskTool>\n");
    // A model without a calculated feeder counts as failed even if its files were written, since
    // the benchmarks would have no object to work on.
    m.ok = ok && !m.calcFeeder.isEmpty();
    return m;
}

// A yardstick for the program's own times: the system tools read all seven tables once and copy
// the two feeder tables to disk. The result is the median, so a single disturbed run matters
// little.
double floorSeconds(const QString &folder, int runs)
{
    const QStringList files = modelTableFiles(folder);
    QVector<double> times;
    for (int i = 0; i < qMax(1, runs); ++i) {
        const double t = secondsOf([&] {
            QProcess cat;
            cat.setStandardOutputFile(QProcess::nullDevice());
            cat.start("cat", files);
            // -1 waits without a limit; the default of 30 seconds could cut off a slow disk and
            // give too short a time.
            cat.waitForFinished(-1);
            for (const char *table : {"uch_fid.xml", "fider.xml"}) {
                QProcess dd;
                dd.setStandardErrorFile(QProcess::nullDevice());
                // conv=fsync makes dd wait until the data is on the disk, so the time covers more
                // than filling the system's cache.
                dd.start("dd", {"if=" + folder + "/" + table,
                                "of=" + folder + "/.floor-" + table, "bs=1M", "conv=fsync"});
                dd.waitForFinished(-1);
            }
        });
        times << t;
        // The copies are removed outside the timed part, so that deleting them does not add to the
        // figure.
        for (const char *table : {"uch_fid.xml", "fider.xml"})
            QFile::remove(folder + "/.floor-" + table);
    }
    std::sort(times.begin(), times.end());
    // The middle of the sorted times; for an even number the upper of the two middle ones, the
    // third of four.
    return times[times.size() / 2];
}

// Leaves the process in this folder: the current directory and Lorva_PATH stay changed for the
// reads that follow.
void keepTableIndexes(const QString &folder)
{
    QDir::setCurrent(folder);
    Lorva_PATH = QDir(folder).absolutePath() + "/";
    for (const TableShape &t : {TableShape::pes(), TableShape::res(), TableShape::zentr(),
                                TableShape::fider(), TableShape::uchFid(), TableShape::fider04(),
                                TableShape::uch04()}) {
        // a file changed a moment ago gets no index: its times settle first
        const QString path = Lorva_PATH + t.base + ".xml";
        // Waits up to 50 times 100 ms, about five seconds a table, looking at the file's stamp
        // afresh each time. After that the table is read whether or not it has settled.
        for (int i = 0; i < 50 && !stampSettled(fileStampAt(path)); ++i)
            QThread::msleep(100);
        // The rows are not used here; the read is made for the index it leaves behind.
        TableFile::read(t);
    }
}

// The same month, year, temperature and factors that makeBigModel writes into taskparam.xml; a
// change in one place needs the other.
void setBenchSettings()
{
    pMec = "1";
    pYear = "2025";
    TmRas = 31;
    NamePeriod = QString::fromUtf8("Январь 2025 г.");
    pT_sr = -8.5;
    pT_RES = -8.5;
    pk_Nagr = 1.0;
    pHoly = 0.8;
}

// value gives an empty string for a missing key, so a shorter list also clears the lower levels.
// The level is the number of keys less one: a district's two keys give UROV 1, a feeder's four
// give 3.
void enterObject(const QStringList &keys)
{
    NPES = keys.value(0);
    NRES = keys.value(1);
    NZP = keys.value(2);
    NFID = keys.value(3);
    UROV = qMax(0, int(keys.size()) - 1);
}

double secondsOf(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

namespace {

// A memory figure of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes.
qint64 statusBytes(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS: 2048 kB" is cut after the field name and trimmed, its first word is
    // read as a number, and 2048 * 1024 = 2097152 is returned. A field that is not there gives 0.
    const int len = int(qstrlen(field));
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(len).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

} // namespace

// User and system time of all threads together, so two threads busy for one second count as two.
// Child processes such as cat and dd are not included.
double processSeconds()
{
    struct rusage u;
    if (getrusage(RUSAGE_SELF, &u) != 0)
        return 0;
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The highest value since the process started or since resetPeakResident last succeeded, so the
// reset belongs before the step being measured.
qint64 peakResidentBytes()
{
    return statusBytes("VmHWM:");
}

qint64 residentBytes()
{
    return statusBytes("VmRSS:");
}

bool resetPeakResident()
{
    // Writing "5" to this file makes Linux set the peak back to the present resident size.
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    // The text is buffered and reaches the kernel when the file is closed, so the result of fclose
    // counts as well. It stands first so that the file is closed even if fputs failed.
    return std::fclose(f) == 0 && ok;
}
