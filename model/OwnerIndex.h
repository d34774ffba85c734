#pragma once
// Where the rows of each owner lie in a table file, kept beside the file
// (".<name>.lorva-index"), so that a read of one object's rows reads those
// rows and a few blocks of the index, not the whole file.
//
// The index holds for the file it was made of only: the file's stamp
// (device, inode, size, times; FileUtil.h), taken when its content was read
// and settled then, hashes of blocks of the file, and a hash of each run of
// rows. A reader checks the stamp and the blocks before it trusts the index,
// and each run it reads against its hash; anything amiss and it reads the
// file whole, as without an index (TableFile.h does both).
//
//     OwnerIndex index(path);
//     QVector<OwnerRun> runs;
//     if (index.holdsFor(stamp, "UCH_FID", 4) && index.runsOf({"1", "2", "3", "4"}, &runs)) ...
#include "FileUtil.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Rows of one owner that follow each other in the file.
struct OwnerRun {
    qint64 begin = 0;        // the first row's "<"
    qint64 end = 0;          // behind the last row's "/>"
    quint32 rows = 0;
    // rows in the writer's layout, "\n" and blanks between them (else the
    // run is one row, in any layout)
    bool canonical = false;
    quint64 hash = 0;        // of the bytes [begin, end)
    int owner = -1;          // into OwnerIndexContent::owners
};

// What an index is made of.
struct OwnerIndexContent {
    QByteArray rowElem;
    QStringList attrs;             // the columns of the scan it was made of
    int keyCount = 0;              // owner keys recorded (npes, nres, ... in this order)
    QVector<QStringList> owners;   // the key texts of each owner
    QVector<OwnerRun> runs;        // in file order
    FileStamp stamp;               // of the file they lie in
    quint64 seed = 0;              // of the hashes
    QVector<quint64> blockHashes;  // of ownerIndexBlocks(stamp.size)
};

// The blocks of a file of size bytes whose hashes an index keeps: the file
// itself when small, else a few blocks of 4 KB spread over it, both ends
// among them.
struct FileBlock {
    qint64 begin, size;
};
QVector<FileBlock> ownerIndexBlocks(qint64 size);
quint64 ownerIndexHash(const char *data, qint64 size, quint64 seed);
// The blocks of the file open as fd, of size bytes, hash to hashes.
bool fileBlocksMatch(int fd, qint64 size, quint64 seed, const QVector<quint64> &hashes);
// A seed for a new index.
quint64 newOwnerIndexSeed();

// Hashes the runs and blocks of content from the file's bytes given in
// order, piece after piece (a document written from pieces, or one buffer).
class OwnerIndexHasher
{
public:
    explicit OwnerIndexHasher(OwnerIndexContent &content);
    ~OwnerIndexHasher();
    OwnerIndexHasher(const OwnerIndexHasher &) = delete;
    OwnerIndexHasher &operator=(const OwnerIndexHasher &) = delete;
    void feed(const char *data, qint64 size);
    // False when fewer bytes came than the runs and blocks cover.
    bool finish();

private:
    struct State;
    State *m;
};

// ".<name>.lorva-index" beside the table file.
QString ownerIndexPath(const QString &tablePath);

// Writes the index of a table file beside it (atomically, as every file;
// nothing in a working directory this process may only read). Shows
// nothing: an index that cannot be written is only missing. False when it
// was not written.
bool writeOwnerIndex(const QString &tablePath, const OwnerIndexContent &content);

// An index file opened for look-ups, read a few entries at a time.
class OwnerIndex
{
public:
    explicit OwnerIndex(const QString &tablePath);
    ~OwnerIndex();
    OwnerIndex(const OwnerIndex &) = delete;
    OwnerIndex &operator=(const OwnerIndex &) = delete;

    // An index is there and sound in itself.
    bool isOpen() const;
    // It was made of the file of this stamp, for rows of this element, with
    // at least keys owner keys.
    bool holdsFor(const FileStamp &stamp, const QByteArray &rowElem, int keys) const;
    int keyCount() const;
    // The columns of the scan it was made of.
    const QStringList &attrs() const;
    quint64 seed() const;
    const QVector<quint64> &blockHashes() const;
    // The hashed blocks of the file open as fd are what they were.
    bool blocksMatch(int fd) const;
    // The runs of the rows whose leading owner keys are keys (at most
    // keyCount of them), in file order, the owners' key texts in owners
    // (OwnerRun::owner). False when the index cannot be read as it must, or
    // when the runs hold more than maxBytes (-1: no limit; tooLarge then set).
    bool runsOf(const QStringList &keys, QVector<OwnerRun> *runs,
                QVector<QStringList> *owners = nullptr, qint64 maxBytes = -1,
                bool *tooLarge = nullptr) const;
    // Every run, in file order, the owners' key texts in owners.
    bool allRuns(QVector<OwnerRun> *runs, QVector<QStringList> *owners) const;
    // The number of runs (tests).
    int runCount() const;

private:
    struct Impl;
    Impl *d;
};
