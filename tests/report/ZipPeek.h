#pragma once
// Test helper: one member of a zip package, read independently of the
// program's own reader (stored or deflated members only).
#include <QByteArray>
#include <QString>

#include <zlib.h>

inline QByteArray zipMember(const QByteArray &zip, const QString &name)
{
    const auto *d = reinterpret_cast<const uchar *>(zip.constData());
    auto u16 = [d](qint64 p) { return quint32(d[p] | (d[p + 1] << 8)); };
    auto u32 = [d](qint64 p) {
        return quint32(d[p] | (d[p + 1] << 8) | (d[p + 2] << 16) | (quint32(d[p + 3]) << 24));
    };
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
            const qint64 dataPos = local + 30 + u16(local + 26) + u16(local + 28);
            const QByteArray raw = zip.mid(dataPos, int(packed));
            if (method == 0)
                return raw;
            QByteArray out(int(unpacked), '\0');
            z_stream zs{};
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
