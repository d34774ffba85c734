/*
 * Keeps, in a small file beside a table, the byte ranges (runs) that each owner's rows take in
 * that table, so that the rows under a key prefix are found without parsing the table. Data goes
 * from an OwnerIndexContent through OwnerIndexHasher, which fills in the hashes while the table's
 * bytes pass by in order, into writeOwnerIndex; a later OwnerIndex opens the result and answers
 * from it. The content's stamp, seed and run bounds must stand before hashing, and finish() must
 * be true before its hashes are used. The queries do not compare the index with the table
 * themselves: holdsFor (stamp and shape) and blocksMatch (sampled bytes) are separate calls for
 * the caller.
 */
#include "OwnerIndex.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xxhash.h>

// The file: a header, the entries (one a run, sorted by their owner's key
// texts, then by place) and the pool of the owners' key texts, each key's
// UTF-8 followed by 0x1F. Numbers little-endian.
//
//   0  "LRVOIDX1"        8  version        12 header bytes
//  16  dev  24 inode  32 size  40 mtime  48 ctime (ns)
//  56  seed            64 keys           68 entries
//  72  entries at      80 pool at        88 pool bytes
//  96  row element's length               100 blocks
// 104  columns' length                    108 -
// 112  row element, then the columns' names each followed by 0x1F, padded
//      to 8; the blocks' hashes; the header's hash
//
// entry: 0 begin (8), 8 length (4), 12 rows (4), 16 key texts at (4),
//        20 their length (2), 22 canonical (1), 23 -, 24 hash (8)

namespace {

const char kMagic[8] = {'L', 'R', 'V', 'O', 'I', 'D', 'X', '1'};
// Any other version is refused on opening, so a change of the layout needs a new number here;
// otherwise files already on disk would be read at the wrong offsets.
constexpr quint32 kVersion = 2;
constexpr int kFixed = 112;
constexpr int kEntry = 32;
constexpr qint64 kBlock = 4096;
constexpr int kSpreadBlocks = 8;
constexpr quint32 kMaxHeader = 1 << 16;
// Sorts below digits, letters and other printable characters, so a key comes before the longer
// keys that begin with it: 1, then 12, then 2.
constexpr char kKeyEnd = 0x1f;

// Writes through memcpy because the place need not be aligned for T. The array must already reach
// at + sizeof v; nothing is checked or grown here.
template <typename T>
void put(QByteArray &out, int at, T v)
{
    v = qToLittleEndian(v);
    memcpy(out.data() + at, &v, sizeof v);
}

template <typename T>
T get(const char *p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return qFromLittleEndian(v);
}

// The pool's form of an owner's key texts; empty when a text cannot be
// told apart in it (a 0x1F or a character UTF-8 does not keep).
QByteArray keyTuple(const QStringList &keys)
{
    // Keys 1 and 2 give 1 0x1F 2 0x1F. Since the last key is closed too, a prefix made from key 1
    // alone matches this owner but not one whose first key is 12.
    QByteArray out;
    for (const QString &k : keys) {
        const QByteArray utf8 = k.toUtf8();
        // The round trip through UTF-8 catches texts such as a lone surrogate, which would come
        // back changed and might coincide with another owner's.
        if (utf8.contains(kKeyEnd) || QString::fromUtf8(utf8) != k)
            return QByteArray();
        out += utf8;
        out += kKeyEnd;
    }
    return out;
}

} // namespace

// The parts of a table of this size that are hashed as its sample. Writer and reader both derive
// them from the size alone, so only the hashes are stored; a change of the rule makes stored
// hashes incomparable.
QVector<FileBlock> ownerIndexBlocks(qint64 size)
{
    if (size <= kBlock * kSpreadBlocks)
        return {{0, size}};
    QVector<FileBlock> out;
    // The first block begins at 0 and the last ends exactly at size. For 102400 bytes the begins
    // are 98304 * k / 7: 0, 14043, 28086 and so on to 98304. Above 32768 bytes the step is at
    // least 4096, so blocks never overlap.
    for (int k = 0; k < kSpreadBlocks; ++k)
        out.append({(size - kBlock) * k / (kSpreadBlocks - 1), kBlock});
    return out;
}

quint64 ownerIndexHash(const char *data, qint64 size, quint64 seed)
{
    return XXH3_64bits_withSeed(data, size_t(size), seed);
}

// Reads at most 32 KiB whatever the size of the file, and stops at the first block that differs or
// cannot be read. Bytes between the blocks are not looked at.
bool fileBlocksMatch(int fd, qint64 size, quint64 seed, const QVector<quint64> &hashes)
{
    const QVector<FileBlock> blocks = ownerIndexBlocks(size);
    if (blocks.size() != hashes.size())
        return false;
    QByteArray buffer;
    for (int b = 0; b < blocks.size(); ++b) {
        buffer.resize(int(blocks[b].size));
        if (!readFileAt(fd, blocks[b].begin, buffer.data(), blocks[b].size)
            || ownerIndexHash(buffer.constData(), blocks[b].size, seed) != hashes[b])
            return false;
    }
    return true;
}

// Drawn from the system's generator. The seed is stored in the index header, because the block and
// run hashes can be compared only when computed with the same one.
quint64 newOwnerIndexSeed()
{
    return QRandomGenerator::system()->generate64();
}

// The table /m/pes.xml gets /m/.pes.xml.lorva-index: the same directory, with a leading dot that
// hides it in ordinary listings.
QString ownerIndexPath(const QString &tablePath)
{
    const QFileInfo info(tablePath);
    return info.absolutePath() + "/." + info.fileName() + ".lorva-index";
}

// ---- hashing the runs and blocks from the bytes in order

struct OwnerIndexHasher::State {
    // A reference: the content must outlive the hasher, and its runs must be sorted by begin
    // without overlap, since the cursors below only move forward.
    OwnerIndexContent &c;
    QVector<FileBlock> blocks;
    std::vector<std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t *)>> blockStates;
    // One state serves all the runs, as at most one can be open between two feeds; it is reset
    // when the next split run begins.
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t *)> run{XXH3_createState(),
                                                                         &XXH3_freeState};
    qint64 at = 0;       // bytes fed
    int nextRun = 0;     // the first run not hashed whole
    bool inRun = false;  // run nextRun begun
    int nextBlock = 0;   // the first block not hashed whole

    explicit State(OwnerIndexContent &content) : c(content) {}
};

OwnerIndexHasher::OwnerIndexHasher(OwnerIndexContent &content) : m(new State(content))
{
    // The size and the seed are taken here, so both must be set in the content before the hasher
    // is made. Block hashes already there are replaced by zeros until their bytes have passed.
    m->blocks = ownerIndexBlocks(content.stamp.size);
    content.blockHashes.fill(0, m->blocks.size());
    for (int b = 0; b < m->blocks.size(); ++b) {
        m->blockStates.emplace_back(XXH3_createState(), &XXH3_freeState);
        XXH3_64bits_reset_withSeed(m->blockStates.back().get(), content.seed);
    }
}

OwnerIndexHasher::~OwnerIndexHasher()
{
    delete m;
}

// Takes the next piece of the table, of any length. Pieces must follow one another without gap or
// repetition, because their place is known only from the count of bytes fed so far.
void OwnerIndexHasher::feed(const char *data, qint64 size)
{
    const qint64 from = m->at, to = from + size;
    // blocks overlapping [from, to)
    for (int b = m->nextBlock; b < m->blocks.size(); ++b) {
        const FileBlock &k = m->blocks[b];
        if (k.begin >= to)
            break;
        // The part of the block inside this piece; a block cut by a piece's end gets the rest from
        // later calls.
        const qint64 s = qMax(k.begin, from), e = qMin(k.begin + k.size, to);
        if (s < e)
            XXH3_64bits_update(m->blockStates[size_t(b)].get(), data + (s - from), size_t(e - s));
    }
    // A block ending exactly at to is complete, so its hash is stored now and later calls start
    // their search behind it.
    while (m->nextBlock < m->blocks.size()
           && m->blocks[m->nextBlock].begin + m->blocks[m->nextBlock].size <= to) {
        m->c.blockHashes[m->nextBlock] = XXH3_64bits_digest(m->blockStates[size_t(m->nextBlock)].get());
        ++m->nextBlock;
    }
    // runs, in order and apart
    while (m->nextRun < m->c.runs.size()) {
        OwnerRun &r = m->c.runs[m->nextRun];
        if (r.begin >= to)
            break;
        const qint64 s = qMax(r.begin, from), e = qMin(r.end, to);
        // A run lying wholly in this piece is hashed in one call, without the streaming state. The
        // result is the same as streaming with the same seed, so how the table was cut into pieces
        // does not affect the hashes.
        if (!m->inRun && r.begin >= from && r.end <= to) {
            r.hash = ownerIndexHash(data + (r.begin - from), r.end - r.begin, m->c.seed);
            ++m->nextRun;
            continue;
        }
        // A run cut by pieces: for run [100, 300) and pieces of 200 bytes, the first call resets
        // the state and adds bytes 100 to 199; the second adds 200 to 299, stores the hash and
        // moves on.
        if (!m->inRun) {
            XXH3_64bits_reset_withSeed(m->run.get(), m->c.seed);
            m->inRun = true;
        }
        if (s < e)
            XXH3_64bits_update(m->run.get(), data + (s - from), size_t(e - s));
        if (r.end > to)
            break;
        r.hash = XXH3_64bits_digest(m->run.get());
        m->inRun = false;
        ++m->nextRun;
    }
    m->at = to;
}

// True only when every run and block has its hash and exactly stamp.size bytes were fed; a table
// that turned out shorter or longer than its stamp fails here.
bool OwnerIndexHasher::finish()
{
    return m->nextRun == m->c.runs.size() && m->nextBlock == m->blocks.size()
           && m->at == m->c.stamp.size;
}

// ---- writing

bool writeOwnerIndex(const QString &tablePath, const OwnerIndexContent &c)
{
    // False before anything is written when the content cannot be represented: the limits on the
    // element and the names are those the reader applies, and the key text length must fit its
    // 16-bit field.
    if (!c.stamp.valid() || c.keyCount < 1 || c.rowElem.isEmpty() || c.rowElem.size() > 1024)
        return false;
    // the owners' key texts, sorted
    QVector<QByteArray> tuples(c.owners.size());
    for (int o = 0; o < c.owners.size(); ++o) {
        if (c.owners[o].size() != c.keyCount)
            return false;
        tuples[o] = keyTuple(c.owners[o]);
        if (tuples[o].isEmpty() || tuples[o].size() > 0xffff)
            return false;
    }
    QVector<int> order(c.owners.size());
    for (int o = 0; o < order.size(); ++o)
        order[o] = o;
    // Byte order of the key texts, not numeric order: 10 comes before 2. The binary search in
    // runsOf compares the same way and depends on it.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return tuples[a] < tuples[b]; });
    QVector<quint32> poolAt(c.owners.size());
    QByteArray pool;
    // Each owner's texts go into the pool once and all its runs refer to that offset, which lets
    // the readers take an equal offset for the same owner.
    for (int o : qAsConst(order)) {
        poolAt[o] = quint32(pool.size());
        pool += tuples[o];
    }
    QVector<int> entries(c.runs.size());
    for (int r = 0; r < entries.size(); ++r) {
        const OwnerRun &run = c.runs[r];
        // The length is stored in 32 bits, so a run of 4 GiB or more is refused rather than cut.
        // Empty runs and runs without rows are refused as well, since the readers reject such
        // entries.
        if (run.owner < 0 || run.owner >= c.owners.size() || run.end <= run.begin
            || run.end - run.begin > 0xffffffffLL || run.rows == 0 || run.end > c.stamp.size)
            return false;
        entries[r] = r;
    }
    // Sorting by key texts puts all owners under one prefix side by side; within one owner the
    // runs stay in file order.
    std::stable_sort(entries.begin(), entries.end(), [&](int a, int b) {
        const OwnerRun &x = c.runs[a], &y = c.runs[b];
        if (x.owner != y.owner)
            return tuples[x.owner] < tuples[y.owner];
        return x.begin < y.begin;
    });

    QByteArray names;
    for (const QString &a : c.attrs) {
        names += a.toUtf8();
        names += kKeyEnd;
    }
    if (names.size() > 8192)
        return false;
    // Rounded up to a multiple of 8 so that the hashes behind it are aligned. An element of 3
    // bytes with names of 10 takes 16, and with 8 blocks the header is 112 + 16 + 64 + 8 = 200
    // bytes.
    const int elemRoom = (c.rowElem.size() + names.size() + 7) & ~7;
    const int headerBytes = kFixed + elemRoom + 8 * c.blockHashes.size() + 8;
    const qint64 entriesAt = headerBytes;
    const qint64 poolFrom = entriesAt + qint64(kEntry) * entries.size();
    // Filled with zeros, which also gives the padding and the unused bytes of header and entries a
    // fixed value; the header's hash covers them.
    QByteArray out(int(poolFrom), '\0');
    memcpy(out.data(), kMagic, 8);
    put<quint32>(out, 8, kVersion);
    put<quint32>(out, 12, quint32(headerBytes));
    put<quint64>(out, 16, c.stamp.dev);
    put<quint64>(out, 24, c.stamp.ino);
    put<qint64>(out, 32, c.stamp.size);
    put<qint64>(out, 40, c.stamp.mtimeNs);
    put<qint64>(out, 48, c.stamp.ctimeNs);
    put<quint64>(out, 56, c.seed);
    put<quint32>(out, 64, quint32(c.keyCount));
    put<quint32>(out, 68, quint32(entries.size()));
    put<quint64>(out, 72, quint64(entriesAt));
    put<quint64>(out, 80, quint64(poolFrom));
    put<quint64>(out, 88, quint64(pool.size()));
    put<quint32>(out, 96, quint32(c.rowElem.size()));
    put<quint32>(out, 100, quint32(c.blockHashes.size()));
    put<quint32>(out, 104, quint32(names.size()));
    memcpy(out.data() + kFixed, c.rowElem.constData(), size_t(c.rowElem.size()));
    memcpy(out.data() + kFixed + c.rowElem.size(), names.constData(), size_t(names.size()));
    int at = kFixed + elemRoom;
    for (quint64 h : c.blockHashes) {
        put<quint64>(out, at, h);
        at += 8;
    }
    // Unseeded and over all header bytes before it. Entries and pool lie outside this hash, so the
    // readers check the bounds of each entry they take.
    put<quint64>(out, at, XXH3_64bits(out.constData(), size_t(at)));
    at = int(entriesAt);
    for (int r : qAsConst(entries)) {
        const OwnerRun &run = c.runs[r];
        put<quint64>(out, at, quint64(run.begin));
        put<quint32>(out, at + 8, quint32(run.end - run.begin));
        put<quint32>(out, at + 12, run.rows);
        put<quint32>(out, at + 16, poolAt[run.owner]);
        put<quint16>(out, at + 20, quint16(tuples[run.owner].size()));
        out[at + 22] = run.canonical ? 1 : 0;
        put<quint64>(out, at + 24, run.hash);
        at += kEntry;
    }
    out += pool;
    return writeCacheFile(ownerIndexPath(tablePath), out);
}

// ---- reading

struct OwnerIndex::Impl {
    // Stays -1 unless the constructor has accepted the whole header, so an open index implies that
    // the other fields agree with each other and with the file's size.
    int fd = -1;
    qint64 fileSize = 0;
    FileStamp stamp;
    quint64 seed = 0;
    int keyCount = 0;
    quint32 entries = 0;
    qint64 entriesAt = 0, poolAt = 0, poolBytes = 0;
    QByteArray rowElem;
    QStringList attrs;
    QVector<quint64> blocks;

    // Reads one entry by its number, leaving run->owner to the caller. False also when the values
    // are impossible, such as an empty range or key texts reaching past the pool.
    bool entry(quint32 i, OwnerRun *run, quint32 *keyAt, quint16 *keyLen) const
    {
        char e[kEntry];
        if (!readFileAt(fd, entriesAt + qint64(i) * kEntry, e, kEntry))
            return false;
        run->begin = qint64(get<quint64>(e));
        run->end = run->begin + get<quint32>(e + 8);
        run->rows = get<quint32>(e + 12);
        *keyAt = get<quint32>(e + 16);
        *keyLen = get<quint16>(e + 20);
        run->canonical = e[22] != 0;
        run->hash = get<quint64>(e + 24);
        return run->begin >= 0 && run->end > run->begin && run->rows > 0
               && qint64(*keyAt) + *keyLen <= poolBytes;
    }
    bool tuple(quint32 at, quint16 len, QByteArray *out) const
    {
        out->resize(len);
        return readFileAt(fd, poolAt + at, out->data(), len);
    }
};

// Opens the index of the table. Any failure only leaves the object closed, without a report:
// isOpen() is then false and the queries return false.
OwnerIndex::OwnerIndex(const QString &tablePath) : d(new Impl)
{
    const QByteArray path = QFile::encodeName(ownerIndexPath(tablePath));
    // O_NONBLOCK keeps the open from waiting when the name belongs to a FIFO; the S_ISREG test
    // then refuses everything but a regular file.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    char fixed[kFixed];
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kFixed
        || !readFileAt(fd, 0, fixed, kFixed) || memcmp(fixed, kMagic, 8) != 0
        || get<quint32>(fixed + 8) != kVersion) {
        ::close(fd);
        return;
    }
    const quint32 headerBytes = get<quint32>(fixed + 12);
    const quint32 elemLen = get<quint32>(fixed + 96);
    const quint32 blockCount = get<quint32>(fixed + 100);
    const quint32 namesLen = get<quint32>(fixed + 104);
    const qint64 room = (qint64(elemLen) + namesLen + 7) & ~7;
    // Computed in 64 bits from the three lengths, as none of them is verified yet. It must equal
    // the stated header size, which keeps the offsets used below within the header.
    const qint64 need = kFixed + room + 8 * qint64(blockCount) + 8;
    QByteArray header;
    if (headerBytes > kMaxHeader || elemLen > 1024 || namesLen > 8192 || need != headerBytes
        || headerBytes > st.st_size) {
        ::close(fd);
        return;
    }
    header.resize(int(headerBytes));
    if (!readFileAt(fd, 0, header.data(), headerBytes)
        || get<quint64>(header.constData() + headerBytes - 8)
               != XXH3_64bits(header.constData(), headerBytes - 8)) {
        ::close(fd);
        return;
    }
    const char *h = header.constData();
    Impl &x = *d;
    x.stamp.dev = get<quint64>(h + 16);
    x.stamp.ino = get<quint64>(h + 24);
    x.stamp.size = get<qint64>(h + 32);
    x.stamp.mtimeNs = get<qint64>(h + 40);
    x.stamp.ctimeNs = get<qint64>(h + 48);
    x.seed = get<quint64>(h + 56);
    x.keyCount = int(get<quint32>(h + 64));
    x.entries = get<quint32>(h + 68);
    x.entriesAt = qint64(get<quint64>(h + 72));
    x.poolAt = qint64(get<quint64>(h + 80));
    x.poolBytes = qint64(get<quint64>(h + 88));
    x.rowElem = QByteArray(h + kFixed, int(elemLen));
    if (namesLen > 0) {
        x.attrs = QString::fromUtf8(h + kFixed + elemLen, int(namesLen)).split(QChar(kKeyEnd));
        // Each name is closed by 0x1F, so the split yields one empty text after the last name; it
        // is dropped.
        x.attrs.removeLast();
    }
    const char *b = h + kFixed + room;
    for (quint32 k = 0; k < blockCount; ++k)
        x.blocks.append(get<quint64>(b + 8 * k));
    x.fileSize = st.st_size;
    // The three parts must join without gaps and end at the end of the file, so a cut or extended
    // index is refused. With a header of 200 bytes, 3 entries and a pool of 18, the pool is at 296
    // and the file has 314 bytes.
    if (x.keyCount < 1 || x.keyCount > 16 || x.entriesAt != headerBytes
        || x.poolAt != x.entriesAt + qint64(kEntry) * x.entries || x.poolBytes < 0
        || x.poolAt + x.poolBytes != st.st_size) {
        ::close(fd);
        return;
    }
    x.fd = fd;
}

OwnerIndex::~OwnerIndex()
{
    if (d->fd >= 0)
        ::close(d->fd);
    delete d;
}

bool OwnerIndex::isOpen() const
{
    return d->fd >= 0;
}

// Compares only what the header says with the caller's stamp, row element and number of leading
// keys; no byte of the table is read. Fewer keys than the index holds will do, since runsOf
// searches by prefix.
bool OwnerIndex::holdsFor(const FileStamp &stamp, const QByteArray &rowElem, int keys) const
{
    return isOpen() && stamp.valid() && d->stamp.sameFile(stamp) && d->rowElem == rowElem
           && keys >= 1 && keys <= d->keyCount && d->blocks.size() == ownerIndexBlocks(stamp.size).size();
}

int OwnerIndex::keyCount() const
{
    return d->keyCount;
}

const QStringList &OwnerIndex::attrs() const
{
    return d->attrs;
}

// Gives every run in table order, with run.owner an index into owners. On false the two lists may
// be partly filled and are not to be used.
bool OwnerIndex::allRuns(QVector<OwnerRun> *runs, QVector<QStringList> *owners) const
{
    runs->clear();
    owners->clear();
    if (!isOpen())
        return false;
    // read whole: the entries and the pool
    QByteArray entries, pool;
    // At most 1 GiB each for the entries and the pool. This also keeps the 32-bit product and the
    // int sizes below from overflowing.
    if (qint64(d->entries) * kEntry > (qint64(1) << 30) || d->poolBytes > (qint64(1) << 30))
        return false;
    entries.resize(int(d->entries * kEntry));
    pool.resize(int(d->poolBytes));
    if (!readFileAt(d->fd, d->entriesAt, entries.data(), entries.size())
        || !readFileAt(d->fd, d->poolAt, pool.data(), pool.size()))
        return false;
    runs->reserve(int(d->entries));
    QHash<quint32, int> ownerAt;  // key texts at -> owner
    for (quint32 i = 0; i < d->entries; ++i) {
        const char *e = entries.constData() + qint64(i) * kEntry;
        OwnerRun run;
        run.begin = qint64(get<quint64>(e));
        run.end = run.begin + get<quint32>(e + 8);
        run.rows = get<quint32>(e + 12);
        const quint32 keyAt = get<quint32>(e + 16);
        const quint16 keyLen = get<quint16>(e + 20);
        run.canonical = e[22] != 0;
        run.hash = get<quint64>(e + 24);
        if (run.begin < 0 || run.end <= run.begin || run.rows == 0
            || qint64(keyAt) + keyLen > pool.size())
            return false;
        // The pool offset identifies the owner, so its texts are decoded once, at its first entry,
        // however many runs it has.
        auto it = ownerAt.constFind(keyAt);
        if (it == ownerAt.constEnd()) {
            QStringList texts = QString::fromUtf8(pool.constData() + keyAt, keyLen).split(QChar(kKeyEnd));
            texts.removeLast();
            if (texts.size() != d->keyCount)
                return false;
            it = ownerAt.insert(keyAt, owners->size());
            owners->append(texts);
        }
        run.owner = it.value();
        runs->append(run);
    }
    std::sort(runs->begin(), runs->end(),
              [](const OwnerRun &a, const OwnerRun &b) { return a.begin < b.begin; });
    // After sorting by begin, comparing neighbours is enough to find any overlap.
    for (int r = 1; r < runs->size(); ++r)
        if ((*runs)[r].begin < (*runs)[r - 1].end)
            return false;
    return true;
}

quint64 OwnerIndex::seed() const
{
    return d->seed;
}

const QVector<quint64> &OwnerIndex::blockHashes() const
{
    return d->blocks;
}

int OwnerIndex::runCount() const
{
    return isOpen() ? int(d->entries) : 0;
}

// Compares the open table fd with the stored sample, taking the size from the stamp in the index,
// not from fd; the stamp is therefore to be matched first, by holdsFor.
bool OwnerIndex::blocksMatch(int fd) const
{
    return isOpen() && fileBlocksMatch(fd, d->stamp.size, d->seed, d->blocks);
}

// Finds the runs of all owners whose leading keys equal keys and returns them in table order. True
// with no runs means that there is no such owner; false means that the index cannot answer. A
// negative maxBytes sets no limit; otherwise tooLarge tells a passed limit from the other
// failures.
bool OwnerIndex::runsOf(const QStringList &keys, QVector<OwnerRun> *runs,
                        QVector<QStringList> *owners, qint64 maxBytes, bool *tooLarge) const
{
    if (tooLarge)
        *tooLarge = false;
    runs->clear();
    if (owners)
        owners->clear();
    if (!isOpen() || keys.isEmpty() || keys.size() > d->keyCount)
        return false;
    const QByteArray prefix = keyTuple(keys);
    if (prefix.isEmpty())
        return false;
    // the first entry whose key texts are not below the prefix
    OwnerRun run;
    quint32 keyAt = 0;
    quint16 keyLen = 0;
    QByteArray tuple;
    quint32 lo = 0, hi = d->entries;
    // Lower bound. With owners (1,1), (1,2), (12,1), (2,1) and key 1, the probes at 2, 1 and 0 are
    // all not below the prefix, so lo ends at 0; the walk then takes entries 0 and 1 and stops at
    // (12,1).
    while (lo < hi) {
        const quint32 mid = lo + (hi - lo) / 2;
        if (!d->entry(mid, &run, &keyAt, &keyLen) || !d->tuple(keyAt, keyLen, &tuple))
            return false;
        if (tuple < prefix)
            lo = mid + 1;
        else
            hi = mid;
    }
    // those that begin with it follow one another
    qint64 lastKeyAt = -1, total = 0;
    int owner = -1;
    for (quint32 i = lo; i < d->entries; ++i) {
        if (!d->entry(i, &run, &keyAt, &keyLen))
            return false;
        // Entries of one owner are adjacent and share the offset, so the texts are read and tested
        // only when it changes. The initial -1 equals no offset, so the first entry is tested too.
        if (qint64(keyAt) != lastKeyAt) {
            if (!d->tuple(keyAt, keyLen, &tuple))
                return false;
            if (!tuple.startsWith(prefix))
                break;
            lastKeyAt = keyAt;
            ++owner;
            if (owners) {
                QStringList texts = QString::fromUtf8(tuple).split(QChar(kKeyEnd));
                texts.removeLast();
                owners->append(texts);
            }
        }
        run.owner = owner;
        runs->append(run);
        // Counts bytes of the table, not of the index, so the caller learns that the rows are too
        // many before reading any of them. A total equal to maxBytes still passes.
        total += run.end - run.begin;
        if (maxBytes >= 0 && total > maxBytes) {
            if (tooLarge)
                *tooLarge = true;
            return false;
        }
    }
    // The entries came in key order; the caller gets them by place in the table, which the overlap
    // test below also needs.
    std::sort(runs->begin(), runs->end(),
              [](const OwnerRun &a, const OwnerRun &b) { return a.begin < b.begin; });
    for (int r = 1; r < runs->size(); ++r)
        if ((*runs)[r].begin < (*runs)[r - 1].end)
            return false;  // runs overlap: no index of a file
    return true;
}
