// The readers and writers of the program's files, on a large legitimate
// model and on small crafted files.
//
//   bench_readers [megabytes]     (default 150)
//
// First it writes a model of about that many megabytes into a temporary
// working directory with the table writer (atomic, synced, with backups),
// then reads every table, writes the tables again as one commit, writes and
// reads the whole-model file, an archive and a scheme file of the same
// model. Then it feeds every reader small crafted files (one element with
// many attributes, also in UTF-16; workbooks with many column records, deep
// nesting, an entity expanded a hundred thousand times or one large blank
// sheet listed many times) and prints how each one judged them and how long
// it took; last the slowest reads of the fuzz tests' mutated demo tables and
// mutated workbooks (tst_xlsxfuzz asserts no time). Times are wall-clock and
// processor time in ms.
#include "ArxivFile.h"
#include "FileUtil.h"
#include "Fuzz.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "SxemaFile.h"
#include "TableFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "XmlGuard.h"
#include "QuietUi.h"
#include "UiSeam.h"
#include "WorkbookParts.h"
#include "XlsxMutations.h"
#include "Xlsx.h"
#include "ZipPeek.h"
#include "SliceRelease.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>
#include <functional>

namespace {

// Shared by the section functions and line(), which flushes it after each row, so a finished row
// is visible before the next measurement starts.
QTextStream out(stdout);

struct Timing {
    qint64 wallMs;
    qint64 cpuMs;
};

// Runs f once. The difference of clock ticks is widened and multiplied by 1000 before the
// division, because dividing first would turn any time under a second into 0. With 1,000,000 ticks
// a second, 2,500 ticks give 2 ms; the fraction is cut off, not rounded.
Timing timeIt(const std::function<void()> &f)
{
    QElapsedTimer t;
    const std::clock_t c0 = std::clock();
    t.start();
    f();
    return {t.elapsed(), qint64(std::clock() - c0) * 1000 / CLOCKS_PER_SEC};
}

QString mb(qint64 bytes)
{
    return QString::number(bytes / 1048576.0, 'f', 1) + " MB";
}

// A field width stays set on the stream until it is changed, so the width 9 pads both times, and
// it must go back to 0 before the result or the two spaces and the line end would be padded too.
// Widths are minimums: a text longer than 44 characters is not cut, it pushes the columns right.
void line(const QString &what, const QString &size, const Timing &t, const QString &result)
{
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(11) << Qt::right << size
        << qSetFieldWidth(9) << t.wallMs << t.cpuMs << qSetFieldWidth(0) << "  " << result
        << "\n";
    out.flush();
}

// Times f, which returns the result to print.
void measure(const QString &what, const QString &size, const std::function<QString()> &f)
{
    // Kept outside the timed function, so that formatting and printing the row stay out of the
    // measured time.
    QString result;
    const Timing t = timeIt([&] { result = f(); });
    line(what, size, t, result);
}

QString statusText(TableRead s)
{
    return s == TableRead::Complete ? "complete" : s == TableRead::Missing ? "missing" : "damaged";
}

// The name is relative to Lorva_PATH and includes the extension. A new QFileInfo is made for each
// call, so a file rewritten in between shows its new size; a file that does not exist gives 0.
qint64 fileSize(const QString &name)
{
    return QFileInfo(Lorva_PATH + name).size();
}

// A row of the list with the keys given and a plausible text elsewhere.
QStringList row(const QStringList &attrs, const QStringList &keys, int i)
{
    // The keys fill the first columns, so they must be the leading names of attrs and in the same
    // order. Filling goes on from there: with four keys and i = 3, column 4 gets 3 * 0.125 + 4 =
    // "4.375" and column 5 the text "Участок 3-5".
    QStringList r = keys;
    for (int j = keys.size(); j < attrs.size(); ++j)
        r << (j % 5 == 0 ? QString("Участок %1-%2").arg(i).arg(j)
                         : QString::number(i % 997 * 0.125 + j, 'f', 3));
    return r;
}

QVector<TableUpdate> makeModel(double megabytes)
{
    // one feeder: about 60 sections of 10 kV and 30 sections of 0.4 kV
    const int feeders = qMax(1, int(megabytes * 1048576 / (60 * 330 + 30 * 240 + 5 * 260)));
    // The tables are filled by index below, so the indices 0 to 6 rely on the order of
    // netTables(): a change of that order would put rows under the wrong attribute lists.
    QVector<TableUpdate> t;
    for (const NetTable &n : netTables())
        t.append({n.base, n.attrs, n.rowElem, n.rootElem, {}});
    t[0].rows << QStringList{"1", "Предприятие"};
    for (int f = 0; f < feeders; ++f) {
        // The numbers are global, not restarted under each parent: feeder index 2000 gets res 2
        // and zp 101. Since 2000 is a multiple of 20, no zp is split between two res, and each
        // parent row is added once, at its first feeder.
        const QString res = QString::number(f / 2000 + 1), zp = QString::number(f / 20 + 1);
        const QString fid = QString::number(f + 1);
        if (f % 2000 == 0)
            t[1].rows << row(attrRES, {"1", res}, f);
        if (f % 20 == 0)
            t[2].rows << row(attrZP, {"1", res, zp}, f);
        t[3].rows << row(attrFid, {"1", res, zp, fid}, f);
        // The row index is s, not a running number, so the sections of different feeders differ in
        // their key columns alone.
        for (int s = 0; s < 60; ++s)
            t[4].rows << row(attrUchFid, {"1", res, zp, fid}, s);
        for (int l = 0; l < 5; ++l) {
            t[5].rows << row(attrFid04, {"1", res, zp, fid, QString::number(l + 1)}, l);
            for (int s = 0; s < 6; ++s)
                t[6].rows << row(attrUch04, {"1", res, zp, fid, QString::number(l + 1)}, s);
        }
    }
    return t;
}

// The steps build on one another: the first loop writes the files that the read loop and the
// TableFile scan read, and the feeder rows of the model later become the archive and the schemes.
void legitimate(double megabytes)
{
    out << "\n1. A legitimate model of about " << megabytes << " MB\n";
    // The column heading is printed as an ordinary row, hence the zeros under the two times.
    line("what", "size", {0, 0}, "");
    const QVector<TableUpdate> model = makeModel(megabytes);
    qint64 total = 0;
    for (const TableUpdate &u : model) {
        const Timing w = timeIt([&] {
            saveShablonXML(u.base, u.attrs, u.rowElem, u.rootElem, u.rows, true);
        });
        // This sum is also the size shown for reading all tables and for the commit.
        total += fileSize(u.base + ".xml");
        line("write " + u.base + ".xml (" + QString::number(u.rows.size()) + " rows)",
             mb(fileSize(u.base + ".xml")), w, "");
    }
    qint64 readTotal = 0;
    for (const TableUpdate &u : model) {
        TableRead st = TableRead::Missing;
        TableRows rows;
        // Only the read is timed. The comparison with the model comes after it, and it also checks
        // what the write loop produced, since each row must come back equal and in order.
        const Timing r = timeIt([&] { rows = ReadShablonXML(u.base, u.attrs, u.rowElem, &st); });
        readTotal += r.wallMs;
        line("read " + u.base + ".xml", mb(fileSize(u.base + ".xml")), r,
             statusText(st) + (rows == u.rows ? ", rows equal" : ", ROWS DIFFER"));
    }
    // Only wall-clock times were added up, so the 0 in the processor column means not measured.
    line("read every table", mb(total), {readTotal, 0}, "");
    // the scan of a file is kept while its size and content hash stay: a
    // read of an unchanged file costs the read and the hash
    {
        TableFile first, again;
        const Timing s = timeIt([&] { first = TableFile::read(TableShape::uchFid()); });
        line("scan uch_fid.xml (TableFile)", mb(fileSize("uch_fid.xml")), s,
             statusText(first.status()));
        // Drops the first result before the second read, so that read runs without the first
        // object holding its data.
        first = TableFile();
        // The counter is taken just before the second read. If it has not moved afterwards, the
        // read was served from the kept scan; any increase prints as "SCANNED AGAIN".
        const qint64 scans = TableFile::scansMade();
        const Timing k = timeIt([&] { again = TableFile::read(TableShape::uchFid()); });
        line("read uch_fid.xml, scan kept", mb(fileSize("uch_fid.xml")), k,
             TableFile::scansMade() == scans ? "kept" : "SCANNED AGAIN");
        QByteArray data;
        // The bytes are loaded before the clock starts, so the next row shows the cost of hashing
        // alone, without the disk read.
        readXmlFile(Lorva_PATH + "uch_fid.xml", &data);
        quint64 digest = 0;
        const Timing h = timeIt([&] { digest = bytesDigest(data.constData(), data.size()); });
        line("content hash of uch_fid.xml", mb(data.size()), h, digest ? "" : "zero");
    }
    QStringList notRestored;
    bool ok = false;
    // The same rows go over the files written above, so this row can be compared with the sum of
    // the single writes.
    const Timing c = timeIt([&] { ok = writeTablesAllOrNone(model, &notRestored); });
    line("write every table as one commit", mb(total), c, ok ? "done" : "FAILED");

    // The directory has to exist before the whole-model file is written, and crafted() later puts
    // net/bomb.xml into it as well.
    QDir().mkpath(Lorva_PATH + "net");
    const QString net = Lorva_PATH + "net/model.xml";
    const Timing cn = timeIt([&] { ok = CreateNet(net); });
    line("write the whole-model file", mb(QFileInfo(net).size()), cn, ok ? "done" : "FAILED");
    QVector<TableRows> tables;
    NetRead nst = NetRead::Missing;
    const Timing rn = timeIt([&] { nst = readNetFile(net, &tables); });
    line("read the whole-model file", mb(QFileInfo(net).size()), rn,
         nst == NetRead::Complete ? "complete" : "NOT COMPLETE");

    // an archive of twelve months of every feeder's results
    QVector<ResPoter> months;
    for (int m = 1; m <= 12; ++m) {
        ResPoter p{"2025", QString::number(m), "1", "1", "000", {}};
        // The four key columns of the feeder are joined into one string and its first filled
        // column follows: the feeder with index 44 gives "1,1,3,45" and "9.500". All twelve months
        // hold the same feeders, so 5,557 feeders make 66,684 rows.
        for (const QStringList &f : model[3].rows)
            p.rows << row(attrArx, {f.mid(0, 4).join(','), f[4]}, m);
        months << p;
    }
    QString error;
    QByteArray arxiv;
    // Both building the bytes in memory and the atomic write are timed. When building reports an
    // error the write is skipped, so no partial result reaches the disk.
    const Timing wa = timeIt([&] {
        arxiv = arxivXmlBytes(months, &error);
        ok = error.isEmpty() && writeFileAtomic(Lorva_PATH + "arxiv10.xml", arxiv);
    });
    line("write arxiv10.xml (12 months)", mb(arxiv.size()), wa, ok ? "done" : "FAILED");
    ArxivRead ast = ArxivRead::Missing;
    const Timing ra = timeIt([&] { readArxivFile(Lorva_PATH + "arxiv10.xml", &ast); });
    line("read arxiv10.xml", mb(arxiv.size()), ra,
         ast == ArxivRead::Complete ? "complete" : "NOT COMPLETE");

    // a scheme of every feeder
    QVector<SxemaBlock> blocks;
    for (const QStringList &f : model[3].rows) {
        SxemaBlock b;
        b.keyNames = attrSxFidKey;
        // The << binds before the assignment and appends to the temporary copy made by mid(), so
        // the model's row stays unchanged and the key has five parts, which have to match
        // keyNames.
        b.key = f.mid(0, 4) << "rgb(255,255,255)";
        // 61 nodes, numbered 0 to 60, go with 50 lines and 10 transformers, 60 elements in all, as
        // many as the model has sections in a feeder.
        for (int i = 0; i < 61; ++i)
            b.nodes << QStringList{QString::number(10 * i), "20", "25", "8", QString::number(i),
                                   "0", "0", "0"};
        for (int i = 0; i < 50; ++i)
            b.lines << QStringList{"12.0,19.0 172.5,19.0", QString::number(i), "0", "0", "0"};
        for (int i = 0; i < 10; ++i)
            b.transfs << QStringList{"165", "22", "40", "80", QString::number(i), "90", "0", "0",
                                     "2"};
        blocks << b;
    }
    QByteArray sxema;
    const Timing ws = timeIt([&] {
        sxema = sxemaXmlBytes(blocks, sxemaFidKind(), true, &error);
        ok = error.isEmpty() && writeFileAtomic(Lorva_PATH + "sxemafid.xml", sxema);
    });
    line("write sxemafid.xml", mb(sxema.size()), ws, ok ? "done" : "FAILED");
    QVector<SxemaBlock> back;
    // Parses the bytes still in memory, so unlike the archive row above this time has no disk read
    // in it.
    const Timing rs = timeIt([&] { back = parseSxemaBlocks(sxema, sxemaFidKind(), &error); });
    line("read sxemafid.xml whole", mb(sxema.size()), rs,
         error.isEmpty() && back.size() == blocks.size() ? "complete" : "NOT COMPLETE");
    bool found = false;
    // The key asked for is that of the last block, so a search from the front has to pass all the
    // other schemes first.
    const Timing rf = timeIt([&] {
        findSxemaBlock(sxema, sxemaFidKind(), blocks.last().key, &found, &error);
    });
    line("read the last feeder's scheme", mb(sxema.size()), rf, found ? "found" : "NOT FOUND");
}

// An element named elem with n attributes, in a document of the given root.
QByteArray attributeBomb(const QByteArray &root, const QByteArray &elem, int n)
{
    // The attribute names are numbered because XML forbids two attributes of the same name in one
    // element; repeated names would get the document rejected for that reason instead. With n =
    // 100,000 the text is about 1.0 MB.
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n<" + elem;
    for (int i = 0; i < n; ++i)
        doc += " a" + QByteArray::number(i) + "=\"1\"";
    return doc + "/>\n</" + root + ">\n";
}

// The text in before lands ahead of sheetData, where the format wants cols and sheetPr, and data
// lands inside it. Neither is escaped or checked, so both must be well-formed XML already.
QByteArray sheet(const QByteArray &before, const QByteArray &data = QByteArray())
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           + before + "<sheetData>" + data + "</sheetData></worksheet>";
}

QString xlsxStatus(xlsx::ReadStatus s)
{
    switch (s) {
    case xlsx::ReadStatus::Ok:
        return "read";
    case xlsx::ReadStatus::TooLarge:
        return "refused: too large";
    case xlsx::ReadStatus::Damaged:
        return "refused: damaged";
    case xlsx::ReadStatus::Unreadable:
        return "refused: not a regular file";
    case xlsx::ReadStatus::Missing:
        break;
    }
    return "missing";
}

// Truncating keeps the tail of a longer earlier file from surviving, which matters because the
// same names are written again and again. The file is closed when f goes out of scope, so the
// reader called next sees all the bytes.
void writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}

// Folds every status other than complete into "damaged", so a file reported as missing prints as
// damaged too.
QString judged(bool complete)
{
    return complete ? "complete" : "damaged";
}

// A sheet whose DTD declares an entity of 4,000 characters, referred to
// 100,000 times in cell A1.
QByteArray entitySheet()
{
    // The source stays small: the entity takes 8,000 bytes in UTF-8 and the references 300,000,
    // while the expanded text would take 800 million.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE worksheet [<!ENTITY e \""
           + QString("Ж").repeated(4000).toUtf8()
           + "\">]><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
           + QByteArray("&e;").repeated(100000) + "</t></is></c></row></sheetData></worksheet>";
}

void crafted()
{
    out << "\n2. Small crafted files\n";
    line("what", "size", {0, 0}, "");
    // The count doubles from step to step, so the time of a linear reader about doubles, while
    // that of a quadratic one grows about fourfold.
    for (int n : {25000, 50000, 100000}) {
        const QString count = QString::number(n) + " attributes";
        const QByteArray table = attributeBomb("net10_WireInfo", "Wire", n);
        writeBytes(Lorva_PATH + "kat_lin.xml", table);
        measure("kat_lin.xml, " + count, mb(table.size()), [&] {
            TableRead st = TableRead::Missing;
            ReadShablonXML("kat_lin", attrL, "Wire", &st);
            return statusText(st);
        });
        // Works on the bytes in memory; the last argument, false, selects the stream reader
        // instead of the one-pass parse.
        measure("  its stream reader alone", mb(table.size()), [&] {
            QString error;
            parseTableXml(table, attrL, "Wire", &error, false);
            return judged(error.isEmpty());
        });
        // the same read by the stream reader: after a comment, and in UTF-16
        const QByteArray commented = "<!--c-->" + table.mid(table.indexOf('\n') + 1);
        // The declaration line was cut off above because XML allows nothing, not even a comment,
        // in front of it. Without a declaration the text counts as UTF-8, which holds here as it
        // is plain ASCII.
        writeBytes(Lorva_PATH + "kat_lin.xml", commented);
        measure("kat_lin.xml, " + count + " after a comment", mb(commented.size()), [&] {
            TableRead st = TableRead::Missing;
            ReadShablonXML("kat_lin", attrL, "Wire", &st);
            return statusText(st);
        });
        // The two flags ask for little-endian order and a byte order mark.
        const QByteArray utf16 = utf16Part(table, false, true);
        writeBytes(Lorva_PATH + "kat_lin.xml", utf16);
        measure("kat_lin.xml, " + count + ", UTF-16", mb(utf16.size()), [&] {
            TableRead st = TableRead::Missing;
            ReadShablonXML("kat_lin", attrL, "Wire", &st);
            return statusText(st);
        });
        const QByteArray net = attributeBomb("LorvaNet", "FIDER", n);
        writeBytes(Lorva_PATH + "net/bomb.xml", net);
        measure("whole-model file, " + count, mb(net.size()), [&] {
            QVector<TableRows> tables;
            return judged(readNetFile(Lorva_PATH + "net/bomb.xml", &tables) == NetRead::Complete);
        });
        const QByteArray arxiv = attributeBomb("arxiv", "ResArxiv", n);
        writeBytes(Lorva_PATH + "arxiv10.xml", arxiv);
        measure("arxiv10.xml, " + count, mb(arxiv.size()), [&] {
            ArxivRead st = ArxivRead::Missing;
            readArxivFile(Lorva_PATH + "arxiv10.xml", &st);
            return judged(st == ArxivRead::Complete);
        });
        // Reuses the archive bytes of the row above, but parses them from memory, with no file
        // involved.
        measure("poteri.xml, " + count, mb(arxiv.size()), [&] {
            ArxivRead st = ArxivRead::Missing;
            parsePoteriBlock(arxiv, &st);
            return judged(st == ArxivRead::Complete);
        });
        const QByteArray sx = attributeBomb("fider_sxemes", "Node", n);
        measure("sxemafid.xml, " + count, mb(sx.size()), [&] {
            QString error;
            parseSxemaBlocks(sx, sxemaFidKind(), &error);
            return judged(error.isEmpty());
        });
        const QByteArray params = attributeBomb("TaskParam", "Params", n);
        measure("taskparam.xml, " + count, mb(params.size()), [&] {
            QString error;
            parseElementAttributes(params, "Params", &error);
            return judged(error.isEmpty());
        });
    }
    // Every record spans columns 1 to 16384, the full width of a sheet, so the records all
    // overlap. The counts used below are exactly that width, a little more and far more.
    auto cols = [](int n) {
        QByteArray c = "<cols>";
        for (int i = 0; i < n; ++i)
            c += "<col min=\"1\" max=\"16384\" width=\"9\"/>";
        return c + "</cols>";
    };
    QByteArray attrs = "<sheetPr";
    for (int i = 0; i < 100000; ++i)
        attrs += " a" + QByteArray::number(i) + "=\"1\"";
    attrs += "/>";
    // All the workbooks are built before the first one is timed. The size column shows the bytes
    // of the finished workbook, which need not be near the size of the sheets inside.
    const QVector<QPair<QString, QByteArray>> books{
        {"workbook, 16,384 column records", workbookListing(sheet(cols(16384)), 1)},
        {"workbook, 20,000 column records", workbookListing(sheet(cols(20000)), 1)},
        {"workbook, 200,000 column records", workbookListing(sheet(cols(200000)), 1)},
        {"workbook, 100,000 attributes", workbookListing(sheet(attrs), 1)},
        {"workbook, 100 MB blank sheet listed 60 times",
         workbookListing(sheet(QByteArray(100 << 20, ' ')), 60)},
        {"workbook, elements nested 100,000 deep",
         workbookListing(sheet(QByteArray(), QByteArray("<x>").repeated(100000)
                                                  + QByteArray("</x>").repeated(100000)), 1)},
        // a UTF-16 sheet whose DTD entity of 4,000 characters is referred to
        // 100,000 times (400 million characters once expanded)
        {"workbook, UTF-16 entity expansion", workbookListing(utf16Part(entitySheet(), false, true), 1)},
    };
    for (const auto &b : books)
        measure(b.first, mb(b.second.size()), [&] {
            // The workbook lives inside the timed function, so filling it and freeing it both
            // count.
            xlsx::Workbook wb;
            return xlsxStatus(xlsx::Workbook::loadData(b.second, &wb));
        });
}

// The demo model's tables mutated as the fuzz tests mutate them (the same
// seed): the slowest of their reads by each table reader.
void mutated()
{
    out << "\n3. Mutated demo tables (the fuzz tests' cases): the slowest read\n";
    // Holds pointers into the list that netTables() returns, so that list must stay alive and
    // unmoved until the last case has run.
    QVector<QPair<const NetTable *, QByteArray>> seeds;
    QVector<QByteArray> datas;
    for (const NetTable &t : netTables()) {
        QFile f(QString(LORVA_SOURCE_DIR_DEFAULT) + "/demo/" + t.base + ".xml");
        if (f.open(QIODevice::ReadOnly)) {
            seeds.append({&t, f.readAll()});
            datas << seeds.last().second;
        }
    }
    // Demo files that cannot be opened are skipped above; with none left there is nothing to pick
    // from, and bounded() needs a range above 0.
    if (seeds.isEmpty())
        return;
    // One generator serves both the choice of the table and its mutation, so each case depends on
    // all the draws before it. An extra draw, or a case left out, changes every case that follows.
    XmlMutator m(20261);
    Timing slowest[3] = {};
    QString slowestCase[3];
    for (int c = 0; c < 400; ++c) {
        const auto &seed = seeds[int(m.rng().bounded(seeds.size()))];
        bool bomb = false;
        const QByteArray doc = m.mutate(seed.second, datas, &bomb);
        // Written before the timings because ReadShablonXML takes the document from disk, while
        // the other two parse it from memory.
        writeBytes(Lorva_PATH + seed.first->base + ".xml", doc);
        const QString what = QString("case %1, %2.xml").arg(c).arg(seed.first->base);
        const Timing t[3] = {
            timeIt([&] { parseTableXml(doc, seed.first->attrs, seed.first->rowElem, nullptr, true); }),
            timeIt([&] { parseTableXml(doc, seed.first->attrs, seed.first->rowElem, nullptr, false); }),
            timeIt([&] {
                TableRead st;
                ReadShablonXML(seed.first->base, seed.first->attrs, seed.first->rowElem, &st);
            })};
        for (int r = 0; r < 3; ++r) {
            // The >= lets a read of 0 ms replace the zero start value, so a case name is always
            // recorded. On a tie the later case wins: with 12 ms in cases 5 and 9, case 9 is
            // printed. The processor time shown is that of the same case, not a maximum of its
            // own.
            if (t[r].wallMs >= slowest[r].wallMs) {
                slowest[r] = t[r];
                slowestCase[r] = what;
            }
        }
    }
    // The names must stand in the same order as the three timings in t.
    const char *readers[3] = {"one-pass table parse", "stream reader table parse", "ReadShablonXML"};
    for (int r = 0; r < 3; ++r)
        line(readers[r], "", slowest[r], slowestCase[r]);
}

// The workbooks of tst_xlsxfuzz's partXml and partXmlUtf16 (the same seeds
// and cases): the slowest read of each.
void mutatedWorkbooks()
{
    out << "\n4. Mutated workbooks (the workbook fuzz test's cases): the slowest read\n";
    auto slowestOf = [](quint32 seed, int cases, bool utf16) {
        QRandomGenerator rng(seed);
        Timing slowest{0, 0};
        QString which;
        // Stays empty for the plain run; partCases then gets a function object with no target.
        std::function<bool(QByteArray &, QString *)> encode;
        if (utf16)
            encode = [&rng](QByteArray &xml, QString *label) {
                // Drawn from the generator that partCases also uses, so the number and order of
                // these two draws are part of the case sequence: swapping them would give
                // different workbooks for the same seed.
                const bool big = rng.bounded(2), bom = rng.bounded(2);
                xml = utf16Part(xml, big, bom);
                *label += QString(", UTF-16 %1%2").arg(big ? "BE" : "LE", bom ? " with BOM" : "");
                return true;
            };
        partCases(rng, cases, encode, [&](const PartCase &c) {
            const Timing t = timeIt([&] {
                xlsx::Workbook wb;
                xlsx::Workbook::loadData(c.bytes, &wb);
            });
            if (t.wallMs >= slowest.wallMs) {
                slowest = t;
                which = c.label;
            }
        });
        line(utf16 ? "workbook reader, parts in UTF-16" : "workbook reader, parts", "", slowest,
             which);
    };
    slowestOf(0x5eed0002, fuzzCases(160), false);
    slowestOf(0x5eed0003, fuzzCases(120), true);
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0, which makeModel turns into a model of one feeder.
    const double megabytes = argc > 1 ? QString(argv[1]).toDouble() : 150;
    // Removes the directory and everything written into it when main returns, so it has to outlive
    // all four sections.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    // Paths are made by plain concatenation, so the slash at the end is required.
    Lorva_PATH = dir.path() + "/";
    QuietUi silent;
    setUiHandler(&silent);
    out << "columns: what, size, wall ms, processor ms, result\n";
    legitimate(megabytes);
    // Has to follow legitimate(), which creates the net directory that one of the crafted files
    // goes into.
    crafted();
    mutated();
    mutatedWorkbooks();
    return 0;
}
