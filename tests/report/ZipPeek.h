/*
 * Packs a list of named members into a zip package and unpacks such packages, keeping to the parts
 * of the format that tests need. zipOf writes each member behind a local header while it gathers
 * the directory records in a second buffer, then appends the directory and the end record. Reading
 * goes the other way: the end record is looked for from the back, it gives the directory's place,
 * and the walk goes record by record. A list from zipMembers can be changed and given to storedZip
 * or deflatedZip, which compute sizes and checksums anew.
 */
#pragma once
// Test helper: one member of a zip package, read independently of the
// program's own reader (stored or deflated members only).
#include <QByteArray>
#include <QString>

#include <zlib.h>

// Compares the names in directory order and returns the content of the first match. An empty array
// stands for a missing end record, an absent name and also an empty member, so a caller can't tell
// these apart.
inline QByteArray zipMember(const QByteArray &zip, const QString &name)
{
    const auto *d = reinterpret_cast<const uchar *>(zip.constData());
    auto u16 = [d](qint64 p) { return quint32(d[p] | (d[p + 1] << 8)); };
    auto u32 = [d](qint64 p) {
        return quint32(d[p] | (d[p + 1] << 8) | (d[p + 2] << 16) | (quint32(d[p + 3]) << 24));
    };
    // The end record is 22 bytes long without a comment, so that is the last place it can start;
    // stepping back passes over a comment behind it.
    qint64 eocd = zip.size() - 22;
    while (eocd >= 0 && u32(eocd) != 0x06054b50)
        --eocd;
    if (eocd < 0)
        return QByteArray();
    qint64 pos = u32(eocd + 16);
    const int entries = int(u16(eocd + 10));
    for (int e = 0; e < entries; ++e) {
        const quint32 method = u16(pos + 10), packed = u32(pos + 20), unpacked = u32(pos + 24);
        const quint32 nameLen = u16(pos + 28), extra = u16(pos + 30), comment = u16(pos + 32);
        const quint32 local = u32(pos + 42);
        const QString entry = QString::fromUtf8(zip.constData() + pos + 46, int(nameLen));
        if (entry == name) {
            // The local header carries its own name and extra lengths, and its extra field may
            // differ from the directory's, so the start is computed from it: a header at 0 with
            // the name a.xml and no extra gives 0 + 30 + 5 = 35.
            const qint64 dataPos = local + 30 + u16(local + 26) + u16(local + 28);
            const QByteArray raw = zip.mid(dataPos, int(packed));
            if (method == 0)
                return raw;
            QByteArray out(int(unpacked), '\0');
            z_stream zs{};
            // Negative window bits mean raw deflate data without a zlib header and trailer, as zip
            // members hold it; zipOf deflates the same way.
            inflateInit2(&zs, -MAX_WBITS);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
            zs.avail_in = uInt(raw.size());
            zs.next_out = reinterpret_cast<Bytef *>(out.data());
            zs.avail_out = uInt(out.size());
            inflate(&zs, Z_FINISH);
            inflateEnd(&zs);
            return out;
        }
        pos += 46 + nameLen + extra + comment;
    }
    return QByteArray();
}

// Test helper: a zip package of the members, stored (uncompressed, so that
// tests can hand the reader any part content they like) or deflated (for
// parts too large to store).
inline QByteArray zipOf(const QVector<QPair<QString, QByteArray>> &members, bool deflated)
{
    QByteArray out, dir;
    auto put16 = [](QByteArray &b, quint32 v) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    };
    auto put32 = [&put16](QByteArray &b, quint32 v) {
        put16(b, v & 0xffff);
        put16(b, v >> 16);
    };
    const quint32 method = deflated ? 8 : 0;
    for (const auto &m : members) {
        const QByteArray name = m.first.toUtf8();
        const quint32 crc = quint32(
            crc32(0, reinterpret_cast<const Bytef *>(m.second.constData()), uInt(m.second.size())));
        QByteArray packed;
        if (!deflated) {
            packed = m.second;
        } else {
            z_stream zs{};
            const int level = m.second.size() > (1 << 20) ? Z_BEST_SPEED : 6;
            deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH
            // can complete; the buffer is then cut to the bytes written.
            packed.resize(int(deflateBound(&zs, uLong(m.second.size()))));
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m.second.constData()));
            zs.avail_in = uInt(m.second.size());
            zs.next_out = reinterpret_cast<Bytef *>(packed.data());
            zs.avail_out = uInt(packed.size());
            deflate(&zs, Z_FINISH);
            packed.resize(int(zs.total_out));
            deflateEnd(&zs);
        }
        // Taken before the local header is appended: the directory record below needs the header's
        // start, not the data's.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20); put16(out, 0); put16(out, method); put16(out, 0); put16(out, 0);
        put32(out, crc); put32(out, quint32(packed.size())); put32(out, quint32(m.second.size()));
        put16(out, quint32(name.size())); put16(out, 0);
        out += name;
        out += packed;
        put32(dir, 0x02014b50);
        put16(dir, 20); put16(dir, 20); put16(dir, 0); put16(dir, method); put16(dir, 0); put16(dir, 0);
        put32(dir, crc); put32(dir, quint32(packed.size())); put32(dir, quint32(m.second.size()));
        put16(dir, quint32(name.size())); put16(dir, 0); put16(dir, 0); put16(dir, 0); put16(dir, 0);
        put32(dir, 0); put32(dir, offset);
        dir += name;
    }
    const quint32 dirOffset = quint32(out.size());
    out += dir;
    put32(out, 0x06054b50);
    put16(out, 0); put16(out, 0);
    put16(out, quint32(members.size())); put16(out, quint32(members.size()));
    put32(out, quint32(dir.size())); put32(out, dirOffset);
    put16(out, 0);
    return out;
}

inline QByteArray storedZip(const QVector<QPair<QString, QByteArray>> &members)
{
    return zipOf(members, false);
}

inline QByteArray deflatedZip(const QVector<QPair<QString, QByteArray>> &members)
{
    return zipOf(members, true);
}

// The members of a package as a list, for rebuilding it with changes.
inline QVector<QPair<QString, QByteArray>> zipMembers(const QByteArray &zip)
{
    QVector<QPair<QString, QByteArray>> out;
    const auto *d = reinterpret_cast<const uchar *>(zip.constData());
    qint64 eocd = zip.size() - 22;
    while (eocd >= 0 && !(d[eocd] == 'P' && d[eocd + 1] == 'K' && d[eocd + 2] == 5 && d[eocd + 3] == 6))
        --eocd;
    if (eocd < 0)
        return out;
    qint64 pos = d[eocd + 16] | (d[eocd + 17] << 8) | (d[eocd + 18] << 16) | (quint32(d[eocd + 19]) << 24);
    const int entries = d[eocd + 10] | (d[eocd + 11] << 8);
    for (int e = 0; e < entries; ++e) {
        const int nameLen = d[pos + 28] | (d[pos + 29] << 8);
        const int skip = (d[pos + 30] | (d[pos + 31] << 8)) + (d[pos + 32] | (d[pos + 33] << 8));
        const QString name = QString::fromUtf8(zip.constData() + pos + 46, nameLen);
        out.append({name, zipMember(zip, name)});
        pos += 46 + nameLen + skip;
    }
    return out;
}
