/*
 * Reads a zip container from memory and writes a changed copy of it. open() checks the whole
 * directory once and fills two maps, from exact name to entry and from lower-case name to exact
 * name; the later lookups go through both. Unpacked bytes are kept in a third map, and a running
 * total of announced sizes caps what one archive hands out, so reading changes the object's state.
 * The parallel path gives each thread its own libzip handle over the same bytes and touches the
 * shared maps only before and after the threads run. rewrite() works on a separate copy and leaves
 * the open archive as it was.
 */
#include "XlsxZip.h"
#include "Threads.h"
#include "UiSeam.h"

#include <zip.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace xlsx {

namespace {

// Opens a libzip archive over a buffer. A read-only archive reads the buffer,
// which must outlive it; a writable one works on a copy that libzip owns
// (its buffer source takes over, shares and frees the memory it writes into).
zip_t *openBuffer(const QByteArray &data, int flags, zip_source_t **sourceOut, int *code)
{
    zip_error_t err;
    zip_error_init(&err);
    const bool readOnly = flags & ZIP_RDONLY;
    void *copy = nullptr;
    if (!readOnly) {
        // malloc(0) may return null, which would look like a lack of memory; at least one byte is
        // asked for.
        copy = malloc(size_t(qMax(1, data.size())));
        if (!copy) {
            *code = ZIP_ER_MEMORY;
            return nullptr;
        }
        memcpy(copy, data.constData(), size_t(data.size()));
    }
    zip_source_t *src = zip_source_buffer_create(readOnly ? data.constData() : copy,
                                                 zip_uint64_t(data.size()), readOnly ? 0 : 1, &err);
    if (!src) {
        // No source was made, so nobody else owns the copy. For a read-only archive it is null,
        // and free() does nothing.
        free(copy);
        *code = zip_error_code_zip(&err);
        zip_error_fini(&err);
        return nullptr;
    }
    zip_t *za = zip_open_from_source(src, flags, &err);
    *code = zip_error_code_zip(&err);
    zip_error_fini(&err);
    if (!za) {
        // libzip takes over the source only when the open succeeds. Freeing it here also frees the
        // copy a writable archive was given.
        zip_source_free(src);
        return nullptr;
    }
    *sourceOut = src;
    return za;
}

} // namespace

ZipArchive::~ZipArchive()
{
    // The body of a destructor runs before the members are destroyed, so m_data still holds the
    // bytes the archive reads.
    if (m_zip)
        zip_discard(m_zip);  // frees the source too
}

ReadStatus ZipArchive::open(const QByteArray &data)
{
    if (data.size() > Workbook::kMaxFileSize)
        return ReadStatus::TooLarge;
    // Keeps the buffer alive for m_zip. Setting it before the archive is opened matters, as libzip
    // is given the address of this array's bytes.
    m_data = data;
    int code = 0;
    // The central directory decides, as for every zip reader of workbooks;
    // sizes and checksums are checked member by member.
    m_zip = openBuffer(m_data, ZIP_RDONLY, &m_source, &code);
    if (!m_zip)
        return ReadStatus::Damaged;
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    // An empty container is refused like an unreadable one: a workbook needs members.
    if (n <= 0)
        return ReadStatus::Damaged;
    if (n > Workbook::kMaxEntries)
        return ReadStatus::TooLarge;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            return ReadStatus::Damaged;
        // libzip marks in valid which fields it could fill; the others hold nothing usable, so all
        // that are read below must be marked.
        const zip_uint64_t need = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC
                                  | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        if ((st.valid & need) != need)
            return ReadStatus::Damaged;
        // Bounds each size before it is stored, since member() adds it to a signed total and
        // unpack() allocates by it.
        if (st.size > zip_uint64_t(Workbook::kMaxUnpackedSize))
            return ReadStatus::TooLarge;
        if (st.encryption_method != ZIP_EM_NONE
            || (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE))
            return ReadStatus::Damaged;
        const QString name = QString::fromUtf8(st.name);
        const QString folded = name.toLower();
        // "A.xml" and "a.XML" both fold to "a.xml"; accepting both would make a lookup depend on
        // which came last.
        if (m_folded.contains(folded))
            return ReadStatus::Damaged;  // two members for one part name
        Entry e;
        e.index = zip_uint64_t(i);
        e.size = st.size;
        e.crc = st.crc;
        m_entries.insert(name, e);
        m_folded.insert(folded, name);
    }
    return ReadStatus::Ok;
}

bool ZipArchive::has(const QString &name) const
{
    return m_folded.contains(name.toLower());
}

QString ZipArchive::exactName(const QString &name) const
{
    // An absent name gives a null string, which the callers treat as not found.
    return m_folded.value(name.toLower());
}

ReadStatus ZipArchive::member(const QString &name, QByteArray *out)
{
    out->clear();
    const QString exact = exactName(name);
    const auto it = m_entries.constFind(exact);
    if (!m_zip || exact.isEmpty() || it == m_entries.constEnd())
        return ReadStatus::Damaged;
    const Entry &e = it.value();
    // The total is tested before the kept copy is looked up, so a member of 10 MB asked for twice
    // adds 20 MB.
    if (m_unpacked + qint64(e.size) > Workbook::kMaxUnpackedSize)
        return ReadStatus::TooLarge;
    // Counted before unpacking, so a member that turns out damaged has used up its share too.
    m_unpacked += qint64(e.size);
    const auto done = m_read.constFind(exact);
    if (done != m_read.constEnd()) {
        *out = done.value();
        return ReadStatus::Ok;
    }
    const ReadStatus st = unpack(m_zip, e, out, true);
    // Only good bytes are kept; a damaged member is unpacked and counted again when asked for
    // again.
    if (st == ReadStatus::Ok)
        m_read.insert(exact, *out);
    return st;
}

QVector<ReadStatus> ZipArchive::members(const QStringList &names, QVector<QByteArray> *out,
                                        MemberCheck check)
{
    const int n = names.size();
    out->fill(QByteArray(), n);
    QVector<ReadStatus> status(n, ReadStatus::Ok);
    // counted in turn; those unpacked before are taken as they are
    QVector<int> todo;  // the members to unpack and check
    // Stays null for a member whose bytes are already kept: the job then skips unpacking and goes
    // straight to the check.
    QVector<const Entry *> entry(n, nullptr);
    for (int i = 0; i < n; ++i) {
        const QString exact = exactName(names[i]);
        const auto it = m_entries.constFind(exact);
        if (!m_zip || exact.isEmpty() || it == m_entries.constEnd()) {
            status[i] = ReadStatus::Damaged;
            continue;
        }
        // A refused member adds nothing, so a later smaller one may still fit: with a limit of 100
        // and sizes 60, 50 and 30, the second is refused and the third brings the total to 90.
        if (m_unpacked + qint64(it->size) > Workbook::kMaxUnpackedSize) {
            status[i] = ReadStatus::TooLarge;
            continue;
        }
        m_unpacked += qint64(it->size);
        const auto done = m_read.constFind(exact);
        if (done == m_read.constEnd())
            entry[i] = &it.value();
        else
            (*out)[i] = done.value();
        todo << i;
    }
    // data() may detach a shared vector. Taking the pointers once, before the threads start, lets
    // each thread write its own elements without touching the containers.
    QByteArray *const data = out->data();
    ReadStatus *const result = status.data();
    QVector<QByteArray> raw(n);  // as unpacked: the checks may change the bytes
    QVector<char> fresh(n, 0);   // unpacked now
    std::atomic<int> next{0};
    // With nothing to do this still gives one thread, whose loop ends at once.
    const int threads = qMax(1, qMin(todo.size(), largeFileThreads()));
    // a handle of the container for each thread, opened here (the library
    // reads the time zone as it opens one)
    struct Handles
    {
        std::vector<zip_t *> of;
        ~Handles()
        {
            for (zip_t *za : of)
                if (za)
                    zip_discard(za);
        }
    } handles;
    for (int t = 0; t < threads; ++t) {
        zip_source_t *src = nullptr;
        int code = 0;
        // A failed open is stored as null, so that position t stays the handle of thread t; the
        // job reports Damaged for the members it takes.
        handles.of.push_back(openBuffer(m_data, ZIP_RDONLY, &src, &code));
    }
    auto job = [&](int t) {
        zip_t *za = handles.of[size_t(t)];
        for (int k = next++; k < todo.size(); k = next++) {
            const int i = todo[k];
            if (entry[i]) {
                result[i] = za ? unpack(za, *entry[i], data + i, t == 0) : ReadStatus::Damaged;
                // Shares the bytes rather than copying them; a check that changes its array
                // through the QByteArray interface detaches it, and this one keeps the unpacked
                // content.
                raw[i] = data[i];
                // Set before the check, so a member that unpacks well but fails its check is still
                // kept for later requests.
                fresh[i] = result[i] == ReadStatus::Ok;
            }
            if (result[i] == ReadStatus::Ok)
                result[i] = check(data + i, t == 0);
        }
    };
    // one member on this thread, its every report told as it comes
    if (threads == 1)
        job(0);
    else
        runOnThreads(threads, job);
    // m_read is filled here and not in the job, so the hash needs no lock. A name listed twice was
    // unpacked and counted twice, and the second insert replaces equal bytes.
    for (const int i : qAsConst(todo))
        if (fresh[i])
            m_read.insert(exactName(names[i]), raw[i]);
    return status;
}

// Static and free of object state: it uses only the handle it is given, which is what lets several
// threads run it at once. out is filled only on success and is empty otherwise.
ReadStatus ZipArchive::unpack(zip_t *za, const Entry &e, QByteArray *out, bool report)
{
    out->clear();
    zip_file_t *f = zip_fopen_index(za, e.index, 0);
    if (!f)
        return ReadStatus::Damaged;
    // unpacked in pieces, the waiting window told between them
    const qint64 size = qint64(e.size);
    QByteArray data(int(size), Qt::Uninitialized);
    qint64 got = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool ok = true;
    while (got < size) {
        // A member of 10 MiB comes in pieces of at most 4, 4 and 2 MiB, with reports after the
        // first two when each read is full; the last piece gives none, as got has reached size.
        const qint64 piece = qMin(kUnpackPiece, size - got);
        const zip_int64_t r = zip_fread(f, data.data() + got, zip_uint64_t(piece));
        // Zero here means the data ended before the announced size, a negative value a read or
        // unpacking error.
        if (r <= 0) {
            ok = false;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData() + got), uInt(r));
        got += r;
        if (got < size && report)
            WaitProgress(QString(), got, size);
    }
    char extra = 0;
    if (ok && zip_fread(f, &extra, 1) != 0)
        ok = false;  // more data than announced, or a read error at the end
    // Runs after a failed read as well, so the file handle is always released.
    if (zip_fclose(f) != 0)
        ok = false;
    if (!ok)
        return ReadStatus::Damaged;
    // uLong may be 64 bits wide, while the directory stores 32.
    if (quint32(crc) != e.crc)
        return ReadStatus::Damaged;
    *out = data;
    return ReadStatus::Ok;
}

qint64 ZipArchive::announcedSize() const
{
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += qint64(e.size);
    // May exceed kMaxUnpackedSize, since open() limits each member and not their sum.
    return total;
}

qint64 ZipArchive::sizeOf(const QString &name) const
{
    const auto it = m_entries.constFind(exactName(name));
    // An empty member gives 0 as well; has() tells it from an absent one.
    return it == m_entries.constEnd() ? 0 : qint64(it->size);
}

bool ZipArchive::memberRead(const QString &name, QByteArray *out) const
{
    // Gives the bytes as unpacked, without the changes a check in members() made. out is left
    // alone when nothing is kept.
    const auto it = m_read.constFind(exactName(name));
    if (it == m_read.constEnd())
        return false;
    *out = it.value();
    return true;
}

QByteArray ZipArchive::rewrite(const QHash<QString, QByteArray> &replaced,
                               const QStringList &deleted, const QHash<QString, QByteArray> &added,
                               QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    int code = 0;
    zip_source_t *src = nullptr;
    // The writable archive is opened over the same bytes as m_zip, so the indexes in m_entries
    // hold for it too.
    zip_t *za = openBuffer(m_data, 0, &src, &code);
    if (!za)
        return fail(QString::fromUtf8("не открывается архив книги"));
    // zip_close() drops the archive's own reference to the source; without this extra one the
    // result would be gone before it is read.
    zip_source_keep(src);  // holds the new container after zip_close
    bool ok = true;
    // libzip owns and frees the copy it is given
    auto sourceOf = [za](const QByteArray &bytes) -> zip_source_t * {
        void *copy = malloc(size_t(qMax(1, bytes.size())));
        if (!copy)
            return nullptr;
        memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *data = zip_source_buffer(za, copy, zip_uint64_t(bytes.size()), 1);
        if (!data)
            free(copy);
        return data;
    };
    for (auto it = replaced.constBegin(); ok && it != replaced.constEnd(); ++it) {
        const auto e = m_entries.constFind(exactName(it.key()));
        // A name the container lacks yields no source, which ends the loop and fails the whole
        // rewrite.
        zip_source_t *data = e == m_entries.constEnd() ? nullptr : sourceOf(it.value());
        // On success the archive owns data and must be left to free it; only after a failure is it
        // still ours.
        ok = data && zip_file_replace(za, e->index, data, 0) == 0;
        if (!ok && data)
            zip_source_free(data);
        if (ok)
            ok = zip_set_file_compression(za, e->index, ZIP_CM_DEFLATE, 6) == 0;
    }
    for (auto it = added.constBegin(); ok && it != added.constEnd(); ++it) {
        // has() looks at the container as opened, so a name that is also in deleted cannot be
        // added in the same call; replaced serves that case.
        zip_source_t *data = has(it.key()) ? nullptr : sourceOf(it.value());
        const zip_int64_t index =
            data ? zip_file_add(za, it.key().toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        ok = index >= 0;
        if (!ok && data)
            zip_source_free(data);
        if (ok)
            ok = zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 6) == 0;
    }
    // zip_delete() only marks the entry until zip_close(), so the remaining indexes do not shift.
    for (const QString &name : deleted) {
        const auto e = m_entries.constFind(exactName(name));
        if (!ok || e == m_entries.constEnd())
            ok = false;
        else
            ok = zip_delete(za, e->index) == 0;
    }
    // A successful zip_close() frees za, which must not be used afterwards; a failed one leaves it
    // open, to be discarded below.
    if (!ok || zip_close(za) != 0) {
        // The message belongs to the archive, so it is copied before zip_discard().
        const QString why = QString::fromUtf8("книга не упакована: ")
                            + QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        zip_source_free(src);
        return fail(why);
    }
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_open(src) == 0) {
        // The size must be known and bounded before it is cast to int for the buffer; the result
        // may be up to twice the largest file open() accepts.
        if (zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
            && st.size <= zip_uint64_t(2 * Workbook::kMaxFileSize)) {
            out.resize(int(st.size));
            // A short read clears the buffer, and the emptiness test below turns that into a
            // failure.
            if (zip_source_read(src, out.data(), st.size) != zip_int64_t(st.size))
                out.clear();
        }
        zip_source_close(src);
    }
    zip_source_free(src);
    if (out.isEmpty())
        return fail(QString::fromUtf8("не читается новый архив книги"));
    return out;
}

} // namespace xlsx
