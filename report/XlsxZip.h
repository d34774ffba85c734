#pragma once
// The zip container of a workbook, through libzip, held in memory: members
// are unpacked on request within the workbook limits, and a changed copy of
// the container can be made in which only the replaced or deleted members
// differ (the others are copied as they are, still compressed).
#include "Xlsx.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

struct zip;
struct zip_source;

namespace xlsx {

class ZipArchive
{
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Opens the container held in data. Refuses more than kMaxEntries members,
    // a member larger than kMaxUnpackedSize, encrypted members and any
    // compression but stored and deflate.
    ReadStatus open(const QByteArray &data);

    // Member names are compared without regard to case, as packages require.
    bool has(const QString &name) const;
    // The member's name as the container spells it ("" when absent).
    QString exactName(const QString &name) const;

    // The unpacked member, its size and CRC checked. Every member handed out
    // by one archive counts against kMaxUnpackedSize, a member asked for
    // again too (it is unpacked once and then kept). A large member is
    // unpacked kUnpackPiece bytes at a time, the waiting window told between
    // the pieces.
    static constexpr qint64 kUnpackPiece = qint64(4) << 20;
    ReadStatus member(const QString &name, QByteArray *out);
    // Several members unpacked at once, each then given to check (on the
    // same thread; report says whether it may tell the waiting window): the
    // status of each, its bytes in out. Counted as member() counts them, in
    // their order; a member that does not unpack is not checked.
    using MemberCheck = ReadStatus (*)(QByteArray *data, bool report);
    QVector<ReadStatus> members(const QStringList &names, QVector<QByteArray> *out,
                                MemberCheck check);
    // A member handed out before, again, without counting; false when it was not.
    bool memberRead(const QString &name, QByteArray *out) const;
    // The unpacked size a member announces (0 when absent), and the total
    // handed out so far.
    qint64 sizeOf(const QString &name) const;
    // The unpacked size all members announce together.
    qint64 announcedSize() const;
    qint64 unpacked() const { return m_unpacked; }

    // A copy of the container with these members replaced (deflated anew),
    // these deleted and these added; every other member is copied byte for
    // byte. Empty on failure, with the reason in error.
    QByteArray rewrite(const QHash<QString, QByteArray> &replaced, const QStringList &deleted,
                       const QHash<QString, QByteArray> &added, QString *error) const;

private:
    struct Entry;
    static ReadStatus unpack(struct zip *za, const Entry &e, QByteArray *out, bool report);
    struct Entry
    {
        quint64 index = 0;
        quint64 size = 0;
        quint32 crc = 0;
    };
    QByteArray m_data;
    zip_source *m_source = nullptr;
    struct zip *m_zip = nullptr;
    QHash<QString, Entry> m_entries;   // by exact name
    QHash<QString, QString> m_folded;  // lower-case name -> exact name
    QHash<QString, QByteArray> m_read; // members unpacked so far
    qint64 m_unpacked = 0;
};

} // namespace xlsx
