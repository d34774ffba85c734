// The owner index beside a table file: one object's rows read through it are
// the rows the whole-table reader gives, and it is never trusted when the
// file changed behind it (another writer, an editor, a restored backup) or
// is damaged itself: the file is read whole then.
#include "FileUtil.h"
#include "OwnerIndex.h"
#include "OwnerRows.h"
#include "TableFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QFile>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPattern = "mmmaambbbbmcmmdemmmmaaameeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeedddddd";

QString tablePath()
{
    return Lorva_PATH + "uch_fid.xml";
}

QByteArray fileBytes()
{
    QFile f(tablePath());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Writes the table as another program might: bytes as given.
void writeBytes(const QByteArray &data)
{
    QFile f(tablePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), qint64(data.size()));
}

// A file's times are settled once a tick of the file system's clock lies
// between its last change and a read.
void letSettle()
{
    QThread::msleep(150);
}

// Every owner the pattern names, at every depth, and owners no row has.
QVector<QStringList> ownersToRead()
{
    QVector<QStringList> out;
    for (const QChar c : QString("mabcde")) {
        const QStringList keys = owned::ownerKeys(c, false);
        for (int n = 1; n <= keys.size(); ++n)
            if (!out.contains(keys.mid(0, n)))
                out << keys.mid(0, n);
    }
    out << QStringList{"1", "1", "1", "7"} << QStringList{"9"} << QStringList{"1", "1", "1", ""};
    return out;
}

// Every owner's rows read by ReadOwnerRows are the whole reader's; whole
// receives the number of reads of owners of a quarter of the rows at most
// that did not go through the index (a larger owner is read with the file).
void compareEveryOwner(int *whole = nullptr)
{
    const TableRows all = owned::readSections(false);
    QVERIFY(!all.isEmpty());
    int missed = 0;
    for (const QStringList &keys : ownersToRead()) {
        const qint64 before = ownerIndexReads();
        TableRead status = TableRead::Missing;
        const TableRows rows = ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", keys, &status);
        QCOMPARE(int(status), int(TableRead::Complete));
        QCOMPARE(rows, owned::ownedBy(all, keys));
        // a list of fewer columns: the same rows, those columns
        const TableRows few =
            ReadOwnerRows("uch_fid", attrUchFid.mid(0, 5), "UCH_FID", keys, &status);
        QCOMPARE(few.size(), rows.size());
        for (int i = 0; i < few.size(); ++i)
            QCOMPARE(few[i], rows[i].mid(0, 5));
        if (rows.size() * 4 < all.size())
            missed += 2 - int(ownerIndexReads() - before);
    }
    if (whole)
        *whole = missed;
}

// The file in another program's layout: attributes in another order, single
// quotes, entities, blanks around values, rows in further elements, one with
// an end tag, CRLF lines.
QByteArray foreignLayout(const QByteArray &written)
{
    QByteArray d = written;
    d.replace("\n", "\r\n");
    int at = d.indexOf("<UCH_FID");
    at = d.indexOf("<UCH_FID", at + 1);
    d.insert(at, "<group kind=\"x\">\r\n    ");
    at = d.indexOf("/>", at);
    d.replace(at, 2, "></UCH_FID>\r\n  </group>");
    at = d.indexOf("<UCH_FID", d.indexOf("<UCH_FID", at) + 1);
    d.replace(d.indexOf("npes=\"1\"", at), 8, "npes='1'");
    at = d.indexOf("<UCH_FID", at + 1);
    d.replace(d.indexOf(" name=\"", at) + 7, 0, "  &#1063;");
    at = d.indexOf("<UCH_FID", at + 1);
    const int key = d.indexOf(" key=\"", at);
    const int keyEnd = d.indexOf('"', key + 6) + 1;
    const QByteArray keyAttr = d.mid(key, keyEnd - key);
    d.remove(key, keyEnd - key);
    d.insert(at + 8, keyAttr);
    return d;
}

} // namespace

class TestOwnerIndex : public QObject
{
    Q_OBJECT
private slots:
    void init() { setOwnerIndexFrom(1); }
    void cleanup() { setOwnerIndexFrom(0); }
    void readsAsTheWholeReader_data();
    void readsAsTheWholeReader();
    void notTrustedOnceTheFileChanged_data();
    void notTrustedOnceTheFileChanged();
    void notTrustedWhenDamaged_data();
    void notTrustedWhenDamaged();
    void writersKeepTheIndex();
    void manyOwners();
    void noIndexOfAFileJustChanged();
};

void TestOwnerIndex::readsAsTheWholeReader_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::newRow("the writer's layout") << false;
    QTest::newRow("another program's layout") << true;
}

// The first read scans the file and writes its index; every read after
// that goes through the index alone, with the same rows.
void TestOwnerIndex::readsAsTheWholeReader()
{
    QFETCH(bool, foreign);
    TestEnv env;
    QVERIFY(owned::writeSections(owned::sectionRows(kPattern, false), false));
    if (foreign)
        writeBytes(foreignLayout(fileBytes()));
    QCOMPARE(owned::readSections(false).size(), kPattern.size());
    letSettle();
    QVERIFY(!OwnerIndex(tablePath()).isOpen());
    TableRead status = TableRead::Missing;
    ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {"1", "1", "1", "1"}, &status);
    QCOMPARE(int(status), int(TableRead::Complete));
    const OwnerIndex index(tablePath());
    QVERIFY(index.isOpen());
    QCOMPARE(index.keyCount(), 4);
    // runs of one owner's rows one a line, or single rows
    int runs = 1;
    for (int i = 1; i < kPattern.size(); ++i)
        runs += kPattern[i] != kPattern[i - 1] ? 1 : 0;
    if (foreign)
        QVERIFY(index.runCount() > runs);
    else
        QCOMPARE(index.runCount(), runs);
    int whole = -1;
    compareEveryOwner(&whole);
    QCOMPARE(whole, 0);
    // a whole read in a new process takes the scan from the index: the
    // ranges, layouts, gaps and owner keys a scan of the bytes gives
    const TableShape t = TableShape::uchFid();
    TableFile::forgetKeptScans();
    const qint64 scans = TableFile::scansMade();
    const TableFile kept = TableFile::read(t);
    QCOMPARE(TableFile::scansMade(), scans);
    QVERIFY(TableFile::sameIndex(kept, TableFile::scan(fileBytes(), {{t.rowElem, t.attrs}}).first()));
    QCOMPARE(kept.rows(), owned::readSections(false));
    // with other columns it is scanned
    TableFile::forgetKeptScans();
    QCOMPARE(TableFile::read("uch_fid", attrUchFid.mid(0, 6), "UCH_FID").size(), kPattern.size());
    QCOMPARE(TableFile::scansMade(), scans + 1);
    QCOMPARE(env.ui.count("notice"), 0);
}

void TestOwnerIndex::notTrustedOnceTheFileChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a value edited in place, the times put back") << "edit";
    QTest::newRow("another writer") << "writer";
    QTest::newRow("the backup restored") << "backup";
    QTest::newRow("a copy with its times") << "copy";
}

void TestOwnerIndex::notTrustedOnceTheFileChanged()
{
    QFETCH(QString, change);
    TestEnv env;
    const TableRows first = owned::sectionRows(kPattern, false);
    QVERIFY(owned::writeSections(first, false));
    const QByteArray old = fileBytes();
    letSettle();
    compareEveryOwner();
    QVERIFY(OwnerIndex(tablePath()).isOpen());
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(tablePath()).constData(), &before), 0);

    QByteArray changed = old;
    if (change == "edit") {
        // the same length: "Участок 1" of the owner becomes "Участок 7"
        const int at = changed.indexOf("Участок 1\"");
        QVERIFY(at > 0);
        changed[at + QByteArray("Участок ").size()] = '7';
        const int fd = ::open(QFile::encodeName(tablePath()).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, changed.constData(), size_t(changed.size()), 0),
                 ssize_t(changed.size()));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::futimens(fd, times), 0);
        ::close(fd);
    } else if (change == "writer") {
        TableRows rows = first;
        rows[0][4] = "Участок 7";
        QVERIFY(owned::writeSections(rows, false));
        changed = fileBytes();
    } else if (change == "backup") {
        // rows written since (the index not made anew), then the file
        // before them put back: the index's file, its inode and times
        TableRows rows = first;
        rows.removeAt(3);
        QVERIFY(owned::writeSections(rows, false));
        QVERIFY(::rename(QFile::encodeName(Lorva_PATH + "uch_fid.bak").constData(),
                         QFile::encodeName(tablePath()).constData()) == 0);
        struct stat now;
        QCOMPARE(::stat(QFile::encodeName(tablePath()).constData(), &now), 0);
        QCOMPARE(now.st_ino, before.st_ino);
        QCOMPARE(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    } else {
        // a copy of the same bytes with the same times in its place
        const QString copy = Lorva_PATH + "copy.xml";
        QVERIFY(QFile::copy(tablePath(), copy));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
        QVERIFY(::rename(QFile::encodeName(copy).constData(),
                         QFile::encodeName(tablePath()).constData()) == 0);
    }
    QCOMPARE(fileBytes(), change == "backup" ? old : changed);
    // the first read after the change scans the file (that scan may make
    // the index anew, of the file as it is now, for the reads after it)
    const qint64 reads = ownerIndexReads();
    const QStringList keys = owned::ownerKeys('m', false);
    TableRead status = TableRead::Missing;
    const TableRows rows = ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", keys, &status);
    QCOMPARE(ownerIndexReads(), reads);
    QCOMPARE(int(status), int(TableRead::Complete));
    QCOMPARE(rows, owned::ownedBy(owned::readSections(false), keys));
    compareEveryOwner();
}

void TestOwnerIndex::notTrustedWhenDamaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a run's place") << "place";
    QTest::newRow("a run's hash") << "hash";
    QTest::newRow("a run's row count") << "rows";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("another table's") << "other";
    QTest::newRow("not an index") << "garbage";
}

void TestOwnerIndex::notTrustedWhenDamaged()
{
    QFETCH(QString, damage);
    TestEnv env;
    QVERIFY(owned::writeSections(owned::sectionRows(kPattern, false), false));
    letSettle();
    compareEveryOwner();
    const QString indexPath = ownerIndexPath(tablePath());
    QFile f(indexPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray index = f.readAll();
    f.close();
    const int entries = int(qFromLittleEndian<quint64>(index.constData() + 72));
    if (damage == "place")
        index[entries + 1] = char(index[entries + 1] ^ 0x01);
    else if (damage == "hash")
        index[entries + 24] = char(index[entries + 24] ^ 0x40);
    else if (damage == "rows")
        index[entries + 12] = char(index[entries + 12] + 1);
    else if (damage == "cut")
        index.chop(5);
    else if (damage == "garbage")
        index.fill('x');
    if (damage == "other") {
        // the index of the file as it was, the file since rewritten with the same bytes
        const QByteArray bytes = fileBytes();
        QVERIFY(QFile::remove(tablePath()));
        writeBytes(bytes);
        letSettle();
    } else {
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(index);
        f.close();
    }
    // a whole read of a new process scans the file
    const TableShape t = TableShape::uchFid();
    TableFile::forgetKeptScans();
    const qint64 scans = TableFile::scansMade();
    QCOMPARE(TableFile::read(t).rows(), owned::readSections(false));
    QCOMPARE(TableFile::scansMade(), scans + 1);
    if (damage != "other")
        QVERIFY(OwnerIndex(tablePath()).isOpen() || damage == "cut" || damage == "garbage");
    // written anew; damaged once more for the owner's read
    if (damage != "other") {
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(index);
        f.close();
    }
    // the owner of the first entry: read with the file
    const qint64 before = ownerIndexReads();
    const QStringList m = owned::ownerKeys('m', false);
    TableRead status = TableRead::Missing;
    QCOMPARE(ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", m, &status),
             owned::ownedBy(owned::readSections(false), m));
    QCOMPARE(int(status), int(TableRead::Complete));
    // (the file's own index, made by the whole read, for the one rewritten)
    QCOMPARE(ownerIndexReads(), before + (damage == "other" ? 1 : 0));
    // its scan then made a sound index in its place
    QVERIFY(OwnerIndex(tablePath()).isOpen());
    int whole = -1;
    compareEveryOwner(&whole);
    QCOMPARE(whole, 0);
}

// A table written by the program's writers gets the index of what they
// wrote, the rows re-keyed as the file is written (an import) among them.
void TestOwnerIndex::writersKeepTheIndex()
{
    TestEnv env;
    QVERIFY(owned::writeSections(owned::sectionRows(kPattern, false), false));
    const TableShape t = TableShape::uchFid();
    const TableFile f = TableFile::read(t);
    QVERIFY(f.byRange());
    const TableRows rows = owned::readSections(false);
    for (bool generated : {false, true}) {
        TableWriter w(f, t.rootElem);
        w.generateRekeyed(generated);
        for (int i = 0; i < f.size(); ++i) {
            if (i == 2) {
                QStringList r = rows[i];
                r[4] = "Новый";
                w.row(r);
            } else {
                w.copy(i);
            }
        }
        for (int i = 0; i < f.size(); i += 3)
            w.copyRekeyed(f, i, {"3", "1"});
        QString error;
        const TableDocument doc = w.finishDocument(&error);
        QVERIFY(error.isEmpty());
        QCOMPARE(bool(doc.generated), generated);
        QVERIFY(writeFilePiecesAtomic(tablePath(), doc.pieces, Lorva_PATH + "uch_fid.bak", nullptr,
                                      doc.generated));
        // its times as long ago (the file is then settled as written)
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(tablePath()).constData(), times, 0), 0);
        keepWrittenIndex(tablePath(), doc);
        QVERIFY(OwnerIndex(tablePath()).holdsFor(fileStampAt(tablePath()), "UCH_FID", 4));
        int whole = -1;
        compareEveryOwner(&whole);
        QCOMPARE(whole, 0);
        TableRead status = TableRead::Missing;
        QCOMPARE(ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {"3", "1"}, &status).size(),
                 (kPattern.size() + 2) / 3);
    }
}

// A table of many feeders: each owner's rows through the index, and a whole
// read's scan from it (made by several threads) as a scan of the bytes.
void TestOwnerIndex::manyOwners()
{
    TestEnv env;
    TableRows rows;
    const TableRows one = owned::sectionRows("mmm", false);
    for (int f = 1; f <= 400; ++f)
        for (QStringList r : one) {
            r[2] = QString::number(1 + f % 7);
            r[3] = QString::number(f);
            rows << r;
        }
    QVERIFY(owned::writeSections(rows, false));
    letSettle();
    const TableShape t = TableShape::uchFid();
    QCOMPARE(TableFile::read(t).size(), rows.size());
    QCOMPARE(OwnerIndex(tablePath()).runCount(), 400);
    TableFile::forgetKeptScans();
    const qint64 scans = TableFile::scansMade();
    const TableFile kept = TableFile::read(t);
    QCOMPARE(TableFile::scansMade(), scans);
    QVERIFY(TableFile::sameIndex(kept, TableFile::scan(fileBytes(), {{t.rowElem, t.attrs}}).first()));
    const qint64 before = ownerIndexReads();
    for (int f = 1; f <= 400; f += 37) {
        const QStringList keys{"1", "1", QString::number(1 + f % 7), QString::number(f)};
        QCOMPARE(ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", keys), owned::ownedBy(rows, keys));
    }
    QCOMPARE(ownerIndexReads(), before + 11);
}

// A file changed less than a tick of the file system's clock before it was
// read may change again unseen: it gets no index.
void TestOwnerIndex::noIndexOfAFileJustChanged()
{
    TestEnv env;
    QVERIFY(owned::writeSections(owned::sectionRows(kPattern, false), false));
    QVERIFY(!stampSettled(fileStampAt(tablePath())));
    TableRead status = TableRead::Missing;
    ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {"1", "1", "1", "1"}, &status);
    QCOMPARE(int(status), int(TableRead::Complete));
    QVERIFY(!OwnerIndex(tablePath()).isOpen());
    letSettle();
    QVERIFY(stampSettled(fileStampAt(tablePath())));
    compareEveryOwner();
    QVERIFY(OwnerIndex(tablePath()).isOpen());
}

QTEST_GUILESS_MAIN(TestOwnerIndex)
#include "tst_ownerindex.moc"
