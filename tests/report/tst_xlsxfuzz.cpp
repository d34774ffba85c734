// The workbook reader and the in-place writer on mutated workbooks: damaged
// container bytes, damaged or hostile part XML. Fixed seeds and a fixed
// number of cases per run (see fuzzCases()). A crash or a sanitizer report ends
// the test; a damaged workbook read as complete, or an edit that changed a
// workbook it refused fail it. The figures go to the test output, the
// slowest read among them; the time of a read is measured by
// bench/bench_readers, never asserted here (ctest's watchdog stops a hang).
#include "Fuzz.h"
#include "XlsxMutations.h"
#include "Threads.h"
#include "TestEnv.h"
#include "Xlsx.h"
#include "XlsxPackage.h"
#include "WorkbookParts.h"
#include "ZipPeek.h"

#include <QElapsedTimer>
#include <functional>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QtTest>

using namespace xlsx;

namespace {

struct Figures
{
    int cases = 0, ok = 0, refused = 0, silent = 0, edits = 0, editsOk = 0, editsRefused = 0,
        editDamage = 0;
    qint64 slowestMs = 0;
    QString slowest;
    QStringList failures;

    void note(const QString &what)
    {
        if (failures.size() < 10)
            failures << what;
    }
    // Prints the figures and the first failures; true when nothing failed.
    bool report(const char *kind) const
    {
        qInfo().noquote()
            << QString("%1: %2 cases, %3 read, %4 refused, %5 damaged read as complete; "
                       "%6 edits (%7 written, %8 refused), %9 edits that damaged or changed a "
                       "refused file; slowest read %10 ms (%11)")
                   .arg(kind).arg(cases).arg(ok).arg(refused).arg(silent).arg(edits)
                   .arg(editsOk).arg(editsRefused).arg(editDamage).arg(slowestMs).arg(slowest);
        for (const QString &s : failures)
            qInfo().noquote() << "  " << s;
        return silent == 0 && editDamage == 0;
    }
};

// [begin, end) of each member's data in the container, by an independent walk.
QVector<QPair<QString, QPair<int, int>>> dataRanges(const QByteArray &zip)
{
    QVector<QPair<QString, QPair<int, int>>> out;
    const auto *d = reinterpret_cast<const uchar *>(zip.constData());
    auto u16 = [d](int p) { return int(d[p] | (d[p + 1] << 8)); };
    auto u32 = [d](int p) { return int(d[p] | (d[p + 1] << 8) | (d[p + 2] << 16) | (d[p + 3] << 24)); };
    int eocd = zip.size() - 22;
    while (eocd >= 0 && u32(eocd) != 0x06054b50)
        --eocd;
    int pos = u32(eocd + 16);
    for (int e = 0; e < u16(eocd + 10); ++e) {
        const int packed = u32(pos + 20), nameLen = u16(pos + 28), local = u32(pos + 42);
        const QString name = QString::fromUtf8(zip.constData() + pos + 46, nameLen);
        const int begin = local + 30 + u16(local + 26) + u16(local + 28);
        out.append({name, {begin, begin + packed}});
        pos += 46 + nameLen + u16(pos + 30) + u16(pos + 32);
    }
    return out;
}

bool wellFormed(const QByteArray &xml)
{
    if (xml.contains("<!DOCTYPE"))
        return false;
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

// The same for the text of a part in UTF-16 (utf16Part), decoded here.
bool wellFormedUtf16(const QByteArray &bytes, bool bigEndian, bool bom)
{
    QString text;
    for (int i = bom ? 2 : 0; i + 1 < bytes.size(); i += 2) {
        const uchar a = uchar(bytes[i]), b = uchar(bytes[i + 1]);
        text += QChar(bigEndian ? ushort(a << 8 | b) : ushort(b << 8 | a));
    }
    if (text.contains("<!DOCTYPE"))
        return false;
    QXmlStreamReader r(text);  // the declaration's encoding is not looked at
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

// Reads bytes; counts the outcome. expectDamaged: the bytes are damaged for sure.
ReadStatus readCase(const QByteArray &bytes, bool expectDamaged, Figures &f, const QString &label)
{
    ++f.cases;
    QElapsedTimer t;
    t.start();
    Workbook wb;
    const ReadStatus st = Workbook::loadData(bytes, &wb);
    const qint64 ms = t.elapsed();
    if (ms >= f.slowestMs) {
        f.slowestMs = ms;
        f.slowest = label;
    }
    if (st == ReadStatus::Ok) {
        ++f.ok;
        if (expectDamaged) {
            ++f.silent;
            f.note(label + ": damaged, read as complete");
        }
    } else {
        ++f.refused;
        if (wb.sheetCount() != 0)
            f.note(label + ": refused but filled");
    }
    return st;
}

// Writes two cells into a workbook that reads; the result must read back with
// them, or the file must be left as it was.
void editCase(TestEnv &env, const QByteArray &bytes, Figures &f, const QString &label)
{
    ++f.edits;
    env.writeFile("f.xlsx", bytes);
    SheetEdits e;
    e.texts[1][1] = "правка";
    e.texts[3][5] = "x & y";
    e.clearFrom = 4;
    const EditStatus st = editWorkbook(env.path("f.xlsx"), "Лист1", e);
    const QByteArray after = env.readFile("f.xlsx");
    if (st == EditStatus::Ok) {
        ++f.editsOk;
        Workbook wb;
        if (Workbook::loadData(after, &wb) != ReadStatus::Ok) {
            ++f.editDamage;
            f.note(label + ": edited workbook does not read");
        }
    } else {
        ++f.editsRefused;
        if (after != bytes) {
            ++f.editDamage;
            f.note(label + ": refused edit changed the file");
        }
    }
}

} // namespace

class TstXlsxFuzz : public QObject
{
    Q_OBJECT
private slots:
    void containerBytes();
    void partXml();
    void partXmlUtf16();
    void sheetPieces();
};

void TstXlsxFuzz::containerBytes()
{
    // Damaged bytes of the container itself: flipped bytes, cut files,
    // repeated or missing stretches.
    Figures f;
    TestEnv env;
    QRandomGenerator rng(0x5eed0001);
    for (const char *name : kFixtures) {
        const QByteArray good = fixtureBytes(name);
        QVERIFY(!good.isEmpty());
        const auto ranges = dataRanges(good);
        for (int i = 0, n = fuzzCases(120); i < n; ++i) {
            QByteArray bad = good;
            bool damaged = false;  // a member the reader needs lost a byte of its data
            const int kind = int(rng.bounded(4));
            if (kind == 0 || kind == 1) {
                const int bytes = kind == 0 ? 1 : 2 + int(rng.bounded(8));
                int at = 0;
                char was = 0;
                for (int k = 0; k < bytes; ++k) {
                    at = int(rng.bounded(bad.size()));
                    was = bad[at];
                    bad[at] = char(rng.bounded(256));
                }
                // Known damage only for one changed byte in the data of a
                // member the reader needs, headers intact, that changes what
                // the member unpacks to (the spare bits of a deflate stream's
                // last byte change nothing).
                if (bytes == 1 && bad[at] != was)
                    for (const auto &r : ranges)
                        if (readPart(r.first) && at >= r.second.first && at < r.second.second
                            && zipMember(bad, r.first) != zipMember(good, r.first))
                            damaged = true;
            } else if (kind == 2) {
                bad.truncate(int(rng.bounded(bad.size())));
                damaged = true;  // the end record is gone
            } else {
                const int at = int(rng.bounded(bad.size())), len = 1 + int(rng.bounded(200));
                if (rng.bounded(2))
                    bad.insert(at, bad.mid(at, len));
                else
                    bad.remove(at, len);
            }
            const QString label = QString("%1 #%2 kind %3").arg(name).arg(i).arg(kind);
            if (readCase(bad, damaged, f, label) == ReadStatus::Ok && i % 4 == 0)
                editCase(env, bad, f, label);
        }
    }
    QVERIFY(f.report("container bytes"));
}

namespace {

// The cases of partCases: read, and edited now and then. Damaged for sure:
// the changed part is not well-formed (by wellFormed, or the judge encode
// returns); the huge markup of kind 4 is judged by the reader alone.
void fuzzParts(Figures &f, QRandomGenerator &rng, int cases,
               const std::function<bool(QByteArray &xml, QString *label)> &encode = {})
{
    TestEnv env;
    for (const char *name : kFixtures)
        QVERIFY(zipMembers(fixtureBytes(name)).size() >= 4);
    partCases(rng, cases, encode, [&](const PartCase &c) {
        const bool wellFormedPart = encode ? c.encoded : wellFormed(c.part);
        const bool damaged = c.kind != 4 && !wellFormedPart;
        if (readCase(c.bytes, damaged, f, c.label) == ReadStatus::Ok && c.index % 3 == 0)
            editCase(env, c.bytes, f, c.label);
    });
}

} // namespace

void TstXlsxFuzz::partXml()
{
    // One part of the workbook changed and packed again with its right
    // checksum: noise characters, cut or repeated stretches, and hostile
    // markup (many attributes, deep nesting, column records, entities).
    Figures f;
    QRandomGenerator rng(0x5eed0002);
    fuzzParts(f, rng, fuzzCases(160));
    QVERIFY(f.report("part XML"));
}

void TstXlsxFuzz::partXmlUtf16()
{
    // Parts in UTF-16, little or big endian, with or without a byte order
    // mark: unchanged, each reads as the fixture; changed as partXml changes
    // them, hostile markup is refused whatever the encoding hides it in.
    for (const char *name : kFixtures) {
        const QByteArray good = fixtureBytes(name);
        Workbook original;
        QCOMPARE(Workbook::loadData(good, &original), ReadStatus::Ok);
        const auto members = zipMembers(good);
        for (const int m : readParts(members))
            for (int e = 0; e < 4; ++e) {
                auto changed = members;
                changed[m].second = utf16Part(changed[m].second, e & 1, e & 2);
                Workbook wb;
                QCOMPARE(Workbook::loadData(storedZip(changed), &wb), ReadStatus::Ok);
                QVERIFY2(wb.sameCells(original), qPrintable(QString("%1 %2 in UTF-16, variant %3")
                                                                .arg(name, members[m].first).arg(e)));
                QCOMPARE(wb.activeSheet(), original.activeSheet());
            }
    }
    Figures f;
    QRandomGenerator rng(0x5eed0003);
    fuzzParts(f, rng, fuzzCases(120), [&rng](QByteArray &xml, QString *label) {
        const bool big = rng.bounded(2), bom = rng.bounded(2);
        xml = utf16Part(xml, big, bom);
        *label += QString(", UTF-16 %1%2").arg(big ? "BE" : "LE", bom ? " with BOM" : "");
        return wellFormedUtf16(xml, big, bom);
    });
    QVERIFY(f.report("part XML in UTF-16"));
}

namespace {

// The same outcome and the same cells, widths and active sheet.
QString sameReading(ReadStatus st, const Workbook &wb, ReadStatus refSt, const Workbook &ref)
{
    if (st != refSt)
        return QString("status %1 instead of %2").arg(int(st)).arg(int(refSt));
    if (st != ReadStatus::Ok)
        return QString();
    if (!wb.sameCells(ref))
        return "other cells";
    if (wb.activeSheet() != ref.activeSheet())
        return "other active sheet";
    for (int s = 0; s < ref.sheetCount(); ++s)
        for (int c = 1; c <= 40; ++c)
            if (wb.columnWidth(s, c) != ref.columnWidth(s, c))
                return QString("sheet %1, column %2: width %3 instead of %4")
                    .arg(s).arg(c).arg(wb.columnWidth(s, c)).arg(ref.columnWidth(s, c));
    return QString();
}

// Changes where a cut between pieces may fall: rows without their number,
// rows inside cells, rows of a prefix or twice, comments and instructions,
// a namespace declared on the sheet data, column records among the rows.
void mutateRows(QByteArray &xml, QRandomGenerator &rng)
{
    static const QByteArray inserts[] = {
        "<!-- <row r=\"2\"> -->",
        "<?pi <row r=\"2\"?>",
        "<c r=\"Z1\"><row r=\"7\"><c r=\"A7\"><v>5</v></c></row></c>",
        "<x:row xmlns:x=\"urn:x\" r=\"9\"><x:c r=\"B9\"><x:v>3</x:v></x:c></x:row>",
        "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>&lt;row&gt;</t></is></c></row>",
        "<row><c><v>8</v></c></row>",
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>",
        "<col min=\"3\" max=\"5\" width=\"20\"/>",
        "<y:c xmlns:y=\"urn:y\"/>",
        "</sheetData><sheetData>",
    };
    const int kind = int(rng.bounded(4));
    if (kind == 0) {
        // a row loses its number (often the last, which a last piece begins with)
        const int at = rng.bounded(2) ? xml.lastIndexOf("<row r=\"")
                                      : xml.indexOf("<row r=\"", int(rng.bounded(xml.size())));
        if (at >= 0) {
            const int end = xml.indexOf('"', at + 8);
            if (end > at)
                xml.remove(at + 5, end - at - 4);
            // and its cells theirs, so that they take the row's place
            const int rowEnd = xml.indexOf("</row>", at);
            for (int c = xml.indexOf("<c r=\"", at); c >= 0 && c < rowEnd;
                 c = xml.indexOf("<c r=\"", c + 1)) {
                const int q = xml.indexOf('"', c + 6);
                if (q < 0 || q > rowEnd)
                    break;
                xml.remove(c + 3, q - c - 2);
            }
        }
    } else if (kind == 1) {
        // a namespace on the sheet data, its prefix on cells after it
        const int at = xml.indexOf("<sheetData");
        if (at >= 0) {
            xml.insert(at + 10, " xmlns:q=\"urn:q\"");
            for (int k = 0; k < 3; ++k) {
                const int c = xml.indexOf("<c ", at + int(rng.bounded(qMax(1, xml.size() - at))));
                if (c >= 0)
                    xml.insert(c, "<q:z/>");
            }
        }
    } else {
        const QByteArray &what = inserts[rng.bounded(int(sizeof(inserts) / sizeof(inserts[0])))];
        const int row = xml.indexOf("<row", int(rng.bounded(xml.size())));
        const int gt = xml.indexOf('>', int(rng.bounded(xml.size())));
        const int at = kind == 2 && row >= 0 ? row : (gt < 0 ? xml.size() : gt + 1);
        xml.insert(at, what);
    }
}

// A workbook of a few hundred rows (texts, numbers, blanks, widths, three sheets).
QByteArray rowsWorkbook(QRandomGenerator &rng)
{
    Workbook wb;
    for (const char *name : {"Лист1", "Второй", "Третий"}) {
        const int s = wb.addSheet(QString::fromUtf8(name));
        for (int c = 1; c <= 6; ++c)
            wb.setColumnWidth(s, c, 8 + c);
        // rows apart, so that a row that lost its number is taken for another
        for (int r = 1; r <= 250 + int(rng.bounded(250)); r += 1 + int(rng.bounded(2)))
            for (int c = 1; c <= 12; ++c) {
                const int kind = int(rng.bounded(5));
                if (kind == 0)
                    wb.writeNumber(s, r, c, rng.bounded(100000) / 8.0);
                else if (kind == 1)
                    wb.writeText(s, r, c, QString("т %1 & <%2>").arg(r).arg(c));
                else if (kind == 2)
                    wb.writeText(s, r, c, QString::number(rng.bounded(50)));
            }
    }
    wb.setActiveSheet(1);
    TestEnv env;
    if (!wb.save(env.path("rows.xlsx")))
        return QByteArray();
    return env.readFile("rows.xlsx");
}

} // namespace

void TstXlsxFuzz::sheetPieces()
{
    // A sheet read in small pieces at once reads as the sheet read whole:
    // the same outcome, cells, widths and active sheet, whatever the pieces
    // meet (the changes of mutateRows and of partXml). The pieces are read
    // by four threads, as on a machine of four processors, whatever this
    // one has.
    QRandomGenerator rng(0x5eed0004);
    setUsableProcessors(4);
    const auto processors = qScopeGuard([] { setUsableProcessors(0); });
    QVector<QPair<QString, QVector<QPair<QString, QByteArray>>>> sources;
    for (const char *name : kFixtures)
        sources.append({name, zipMembers(fixtureBytes(name))});
    for (int k = 0; k < 2; ++k)
        sources.append({QString("rows %1").arg(k), zipMembers(rowsWorkbook(rng))});
    int pieced = 0, cases = 0;
    const qint64 inPiecesBefore = sheetsReadInPieces();
    QStringList failures;
    for (const auto &source : qAsConst(sources)) {
        QVector<int> sheets;
        for (int m = 0; m < source.second.size(); ++m)
            if (source.second[m].first.startsWith("xl/worksheets/"))
                sheets << m;
        QVERIFY2(!sheets.isEmpty(), qPrintable(source.first));
        for (int i = 0, n = fuzzCases(40); i < n; ++i) {
            auto changed = source.second;
            const int m = sheets[int(rng.bounded(sheets.size()))];
            QByteArray &xml = changed[m].second;
            for (int k = 0, changes = int(rng.bounded(4)); k < changes; ++k) {
                if (rng.bounded(4) == 0)
                    mutatePart(xml, rng);
                else
                    mutateRows(xml, rng);
            }
            const QByteArray bytes = storedZip(changed);
            setSheetPieceBytes(0);
            Workbook whole;
            const ReadStatus wholeSt = Workbook::loadData(bytes, &whole);
            setSheetPieceBytes(16 + int(rng.bounded(200)));
            Workbook inPieces;
            const ReadStatus piecesSt = Workbook::loadData(bytes, &inPieces);
            setSheetPieceBytes(0);
            ++cases;
            pieced += piecesSt == ReadStatus::Ok;
            const QString why = sameReading(piecesSt, inPieces, wholeSt, whole);
            if (!why.isEmpty() && failures.size() < 10)
                failures << QString("%1 %2 #%3: %4").arg(source.first, changed[m].first).arg(i).arg(why);
        }
    }
    const qint64 inPieces = sheetsReadInPieces() - inPiecesBefore;
    qInfo().noquote() << QString("%1 cases, %2 read, %3 sheets read in pieces")
                             .arg(cases).arg(pieced).arg(inPieces);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    QVERIFY(inPieces > cases / 4);
}

QTEST_GUILESS_MAIN(TstXlsxFuzz)
#include "tst_xlsxfuzz.moc"
