#include "TableSave.h"

#include "CommandReads.h"
#include "ObjectOps.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QSet>

#include <functional>

TableShape TableShape::pes()
{
    return {"pes", attrPES, "PES", "net10_PES", 1, -1, -1};
}

TableShape TableShape::res()
{
    return {"res", attrRES, "RES", "net10_RES", 2, -1, -1};
}

TableShape TableShape::zentr()
{
    return {"zentr", attrZP, "ZP", "net10_ZP", 3, -1, -1};
}

TableShape TableShape::fider()
{
    return {"fider", attrFid, "FIDER", "net10_fider", 4, -1, -1};
}

TableShape TableShape::uchFid()
{
    return {"uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", 4,
            int(attrUchFid.indexOf("key")), -1};
}

TableShape TableShape::fider04()
{
    return {"fider04", attrFid04, "FID04", "net10_Fid04", 4, int(attrFid04.indexOf("nlin")), -1, true};
}

TableShape TableShape::uch04()
{
    return {"uch_04", attrUch04, "UCH_04", "net10_uch_04", 5, int(attrUch04.indexOf("key")), -1, true};
}

namespace {

const QChar kSep(0x1f);

// The row as the reader would give it back: one trimmed text per column.
QStringList normalised(const QStringList &row, int width)
{
    if (row.size() == width) {
        bool trimmed = true;
        for (const QString &v : row)
            if (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace())) {
                trimmed = false;
                break;
            }
        if (trimmed)
            return row;  // shares the texts
    }
    QStringList out;
    out.reserve(width);
    for (int j = 0; j < width; ++j)
        out.append(row.value(j).trimmed());
    return out;
}

QString identity(const TableShape &t, const QStringList &row)
{
    if (t.keyColumns <= 0 && t.nameColumn < 0)
        return QString();
    QStringList parts;
    if (t.nameColumn >= 0) {
        if (row.value(t.nameColumn).isEmpty())
            return QString();
        parts << row.value(t.nameColumn);
    }
    for (int c = 0; c < t.keyColumns; ++c)
        parts << row.value(c);
    if (t.numberColumn >= 0) {
        bool ok = false;
        const int n = row.value(t.numberColumn).toInt(&ok);
        if (!ok || n == 0)
            return QString();
        parts << QString::number(n);
    }
    return parts.join(kSep);
}

// The object a row stands for, as the windows and the tree name it.
QString rowLabel(const TableShape &t, const QStringList &row, const SaveOptions &o)
{
    if (o.describe)
        return o.describe(row);
    auto value = [&](const char *col) { return row.value(t.attrs.indexOf(col)); };
    QString word = "запись";
    QString name = value("name");
    if (t.base == "pes")
        word = "ПЭС";
    else if (t.base == "res")
        word = "РЭС";
    else if (t.base == "zentr")
        word = "ЦП";
    else if (t.base == "fider")
        word = "фидер";
    else if (t.base == "uch_fid")
        word = value("tip_el").trimmed() == "2" ? "ТП" : "участок";
    else if (t.base == "fider04") {
        word = "линия 0,4 кВ";
        name = value("nazv");
    } else if (t.base == "uch_04")
        word = "участок";
    else if (t.nameColumn >= 0) {
        word = "марка";
        name = row.value(t.nameColumn);
    }
    QString label = word + " «" + name + "»";
    if (name.isEmpty() && t.numberColumn >= 0)
        label = word + " (номер " + row.value(t.numberColumn) + ")";
    else if (name.isEmpty() && t.keyColumns > 0)
        label = word + " (" + QStringList(row.mid(0, t.keyColumns)).join(",") + ")";
    if (!o.ownerText.isEmpty())
        label += " " + o.ownerText;
    return label;
}

QString caption(const TableShape &t, const SaveOptions &o, int col)
{
    return "«" + o.captions.value(col, t.attrs.value(col)) + "»";
}

// Who wrote the stored value of a cell, for the question.
QString writtenBy(const TableShape &t, const QString &id, int col)
{
    const TableEvents::Write w = TableEvents::lastWrite(t.base, id, col);
    if (w.writer.isEmpty())
        return "записано другим окном или программой";
    const QString time = w.when.date() == QDate::currentDate()
                             ? w.when.toString("hh:mm")
                             : w.when.toString("dd.MM.yyyy hh:mm");
    return "записано: " + w.writer + ", " + time;
}

const char *kShareMethods[] = {"Использовать заданную энергию", "Использовать заданную долю",
                               "Использовать расчетную долю",
                               "Задается потреблением сети 0,4 кВ"};

// Why a cell is one the loss calculation writes itself at its next run
// (the 0.4 kV energy by the share method, the calculated share); "" when
// it is not.
QString writtenByCalculation(const TableShape &t, const QStringList &row, int col)
{
    if (t.base != "fider" || pk_Nagr != 1.0)
        return QString();
    const QString attr = t.attrs.value(col);
    if (attr == "dola04r")
        return "расчетную долю рассчитывает программа при каждом расчете потерь";
    if (attr != "ener04")
        return QString();
    const int method = row.value(t.attrs.indexOf("ras_doli")).trimmed().toInt();
    if (!((method == 2 && p_tranz != 1) || (method > 2 && p_tranz == 0)))
        return QString();
    return QString("отпуск в сеть 0,4 кВ рассчитывает программа при каждом расчете потерь "
                   "(способ «%1»)")
        .arg(QString::fromUtf8(kShareMethods[qBound(1, method, 4) - 1]));
}

const char *kTitle = "Сохранение";

// Rows looked at by one thread below this many.
constexpr int kParallelRows = 65536;

// work(from, to, progress) over [0, n) in slices, by several threads for
// many rows; only the calling thread's slice (progress true) may tell the
// waiting window how far it is.
void inSlices(int n, const std::function<void(int, int, bool)> &work)
{
    const int slices = n >= kParallelRows ? largeFileThreads() : 1;
    runOnThreads(slices, [&](int s) {
        work(int(qint64(n) * s / slices), int(qint64(n) * (s + 1) / slices), s == 0);
    });
}

// The waiting window is told every 16k rows of a slice.
void tickRow(int i, bool progress)
{
    if (progress && (i & 0x3FFF) == 0x3FFF)
        WaitProgress(QString());
}

bool isNormal(const QStringList &row, int width)
{
    if (row.size() != width)
        return false;
    for (const QString &v : row)
        if (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()))
            return false;
    return true;
}

// A key as the reader gives it back.
QString trimmedKey(const QString &text)
{
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace()) ? text.trimmed()
                                                                                 : text;
}

// The file rows whose owner keys are those of some snapshot row; every row
// of a table without owner keys.
QVector<int> candidateRows(const TableFile &file, const TableShape &t, const TableRows &snap)
{
    const int k = qMin(t.keyColumns, file.keyCount());
    if (k <= 0 || t.nameColumn >= 0)
        return file.rowsOf({});
    QSet<QVector<int>> owners;
    // a key text is looked up once, however many snapshot rows carry it;
    // rows of one owner follow one another
    QVector<QHash<QString, int>> idOf(k);
    // a column of many texts is hashed whole once (a look-up in the file
    // goes through its texts one by one)
    QVector<QHash<QString, int>> fileIds(k);
    QVector<int> lookups(k, 0);
    auto fileId = [&](int c, const QString &text) {
        if (fileIds[c].isEmpty() && ++lookups[c] > 16) {
            const QVector<QString> texts = file.keyTexts(c);
            fileIds[c].reserve(texts.size());
            for (int id = texts.size() - 1; id >= 0; --id)
                fileIds[c].insert(texts[id], id);  // the first id of a text wins
        }
        return fileIds[c].isEmpty() ? file.keyId(c, text) : fileIds[c].value(text, -1);
    };
    const QStringList *last = nullptr;
    const bool progress = onGuiThread();
    int seen = 0;
    for (const QStringList &r : snap) {
        tickRow(seen++, progress);
        bool same = last != nullptr;
        for (int c = 0; c < k && same; ++c)
            same = (c < r.size() ? r.at(c) : QString()) == (c < last->size() ? last->at(c) : QString());
        if (same)
            continue;
        last = &r;
        QVector<int> ids;
        for (int c = 0; c < k; ++c) {
            const QString text = trimmedKey(r.value(c));
            auto it = idOf[c].constFind(text);
            if (it == idOf[c].constEnd())
                it = idOf[c].insert(text, fileId(c, text));
            const int id = it.value();
            if (id < 0)
                break;
            ids.append(id);
        }
        if (ids.size() == k)
            owners.insert(ids);
    }
    QVector<int> out;
    if (owners.isEmpty())
        return out;
    QVector<int> ids(k), lastIds;
    bool lastIn = false;
    for (int i = 0; i < file.size(); ++i) {
        tickRow(i, onGuiThread());
        for (int c = 0; c < k; ++c)
            ids[c] = file.keyIdAt(i, c);
        if (ids != lastIds) {
            lastIds = ids;
            lastIn = owners.contains(ids);
        }
        if (lastIn)
            out.append(i);
    }
    return out;
}

// Hashes of whole rows and of identities, as the texts they stand for.
uint rowHash(const QStringList &r)
{
    uint h = 0;
    for (const QString &v : r)
        h = h * 31u + qHash(v);
    return h;
}

// The hash of identity(t, row) without making it (false: no identity).
bool identityHash(const TableShape &t, const QStringList &row, uint *hash)
{
    if (t.keyColumns <= 0 && t.nameColumn < 0)
        return false;
    uint h = 2166136261u;
    bool first = true;
    auto feed = [&](const QChar *p, int n) {
        if (!first)
            h = (h ^ kSep.unicode()) * 16777619u;
        first = false;
        for (int i = 0; i < n; ++i)
            h = (h ^ p[i].unicode()) * 16777619u;
    };
    if (t.nameColumn >= 0) {
        const QString name = row.value(t.nameColumn);
        if (name.isEmpty())
            return false;
        feed(name.constData(), name.size());
    }
    for (int c = 0; c < t.keyColumns; ++c) {
        const QString key = row.value(c);
        feed(key.constData(), key.size());
    }
    if (t.numberColumn >= 0) {
        bool ok = false;
        const int n = row.value(t.numberColumn).toInt(&ok);
        if (!ok || n == 0)
            return false;
        // the digits QString::number gives
        QChar digits[16];
        int len = 0;
        qint64 v = n < 0 ? -qint64(n) : qint64(n);
        do {
            digits[15 - len++] = QChar('0' + int(v % 10));
            v /= 10;
        } while (v > 0);
        if (n < 0)
            digits[15 - len++] = QChar('-');
        feed(digits + 16 - len, len);
    }
    *hash = h;
    return true;
}

} // namespace

namespace saveSteps {

RowRefs refsOf(const TableRows &rows)
{
    RowRefs out(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        out[i] = &rows.at(i);
    return out;
}

NormalRows normalisedRows(const TableRows &rows, int width, const RowRefs &known)
{
    NormalRows out;
    out.rows = RowRefs(rows.size(), nullptr);
    const QStringList **to = out.rows.data();
    inSlices(rows.size(), [&](int from, int end, bool progress) {
        for (int i = from; i < end; ++i) {
            tickRow(i - from, progress);
            const QStringList *k = i < known.size() ? known[i] : nullptr;
            if (k)
                to[i] = k;
            else if (isNormal(rows.at(i), width))
                to[i] = &rows.at(i);
        }
    });
    // the rows that are not so, copied (their places are taken once all are made)
    QVector<int> make;
    for (int i = 0; i < rows.size(); ++i)
        if (!to[i])
            make.append(i);
    out.made.reserve(make.size());
    for (int i : qAsConst(make))
        out.made.append(normalised(rows.at(i), width));
    for (int n = 0; n < make.size(); ++n)
        to[make[n]] = &out.made.at(n);
    return out;
}

OwnerRows readOwnerRows(const TableFile &file, const TableShape &t, const TableRows &snap)
{
    OwnerRows out;
    out.rows = candidateRows(file, t, snap);
    const int n = out.rows.size();
    out.texts = RowRefs(n, nullptr);
    out.sameAs = QVector<int>(n, -1);
    // a file row whose bytes are the snapshot row's as the writer writes
    // them holds its texts: only the other rows are decoded. The snapshot
    // is taken in the file's order (a row added or removed since is stepped
    // over); a slice starts where its first row stands if nothing changed.
    const QStringList **texts = out.texts.data();
    int *same = out.sameAs.data();
    const int *rows = out.rows.constData();
    const int snapRows = snap.size();
    inSlices(n, [&](int from, int end, bool progress) {
        TableFile::RowScratch scratch;
        int p = int(qint64(from) * snapRows / qMax(1, n));
        for (int j = from; j < end; ++j) {
            tickRow(j - from, progress);
            for (int q = p; q < snapRows && q <= p + 1; ++q)
                if (file.rowIs(rows[j], snap.at(q), scratch)) {
                    texts[j] = &snap.at(q);
                    same[j] = q;
                    p = q + 1;
                    break;
                }
        }
    });
    // The snapshot rows not found so (a snapshot of a few of the rows, or
    // in another order) are looked up by the digest of their bytes as the
    // writer writes them, among the rows not found yet, in file order.
    QVector<bool> found(snapRows, false);
    for (int j = 0; j < n; ++j)
        if (same[j] >= 0)
            found[same[j]] = true;
    QHash<quint64, QVector<int>> missing;  // digest -> snapshot rows not found, in order
    {
        TableFile::RowScratch scratch;
        for (int q = 0; q < snapRows; ++q) {
            tickRow(q, true);
            if (found[q])
                continue;
            const quint64 digest = file.textsDigest(snap.at(q), scratch);
            if (digest)
                missing[digest].append(q);
        }
    }
    if (!missing.isEmpty()) {
        QVector<quint64> digest(n, 0);
        quint64 *digestOut = digest.data();
        inSlices(n, [&](int from, int end, bool progress) {
            for (int j = from; j < end; ++j) {
                tickRow(j - from, progress);
                if (same[j] < 0)
                    digestOut[j] = file.rowDigest(rows[j]);
            }
        });
        TableFile::RowScratch scratch;
        for (int j = 0; j < n && !missing.isEmpty(); ++j) {
            tickRow(j, true);
            if (same[j] >= 0 || !digest[j])
                continue;
            auto it = missing.find(digest[j]);
            if (it == missing.end())
                continue;
            QVector<int> &candidates = it.value();
            for (int c = 0; c < candidates.size(); ++c) {
                const int q = candidates[c];
                if (!file.rowIs(rows[j], snap.at(q), scratch))
                    continue;
                texts[j] = &snap.at(q);
                same[j] = q;
                found[q] = true;
                candidates.remove(c);
                break;
            }
            if (candidates.isEmpty())
                missing.erase(it);
        }
    }
    // Every snapshot row found where the file holds it as it was read: the
    // other owner rows are none of the caller's rows (rows another window
    // added, or rows of the owners the caller does not hold). They stay as
    // the file holds them, as the rows of other owners do, and are not decoded.
    if (!found.contains(false)) {
        int kept = 0;
        for (int j = 0; j < n; ++j) {
            if (same[j] < 0)
                continue;
            out.rows[kept] = out.rows[j];
            out.texts[kept] = out.texts[j];
            out.sameAs[kept] = out.sameAs[j];
            ++kept;
        }
        out.rows.resize(kept);
        out.texts.resize(kept);
        out.sameAs.resize(kept);
        return out;
    }
    QVector<int> decode, which;
    for (int j = 0; j < n; ++j)
        if (same[j] < 0) {
            decode.append(j);
            which.append(rows[j]);
        }
    out.decoded = file.rows(which);
    const int width = t.attrs.size();
    for (int k = 0; k < decode.size(); ++k) {
        QStringList &row = out.decoded[k];
        if (!isNormal(row, width))
            row = normalised(row, width);
        texts[decode[k]] = &row;
    }
    return out;
}

RowMatch matchRows(const TableShape &t, const RowRefs &snap, const OwnerRows &owner)
{
    const RowRefs &fresh = owner.texts;
    RowMatch m;
    m.snapToOwner = QVector<int>(snap.size(), -1);
    m.ownerToSnap = QVector<int>(fresh.size(), -1);
    // the file holds the snapshot rows as they were and nothing else: each
    // is its own match (rows of equal texts pair in order)
    bool aligned = fresh.size() == snap.size();
    for (int j = 0; j < fresh.size() && aligned; ++j)
        aligned = owner.sameAs[j] == j;
    if (aligned) {
        for (int j = 0; j < fresh.size(); ++j)
            m.snapToOwner[j] = m.ownerToSnap[j] = j;
        return m;
    }
    // the same in another order: each holds the bytes of its snapshot row
    // (rows of equal texts, found in the file's order)
    bool found = fresh.size() == snap.size();
    for (int j = 0; j < fresh.size() && found; ++j) {
        const int i = owner.sameAs[j];
        found = i >= 0 && m.snapToOwner[i] < 0;
        if (found)
            m.snapToOwner[i] = j;
    }
    if (found) {
        for (int j = 0; j < fresh.size(); ++j)
            m.ownerToSnap[j] = owner.sameAs[j];
        return m;
    }
    m.snapToOwner.fill(-1);

    // rows of equal texts, each group taken in the file's order
    // (the threads write through data(): no detach among them)
    QVector<uint> freshHash(fresh.size()), snapHash(snap.size());
    uint *freshOut = freshHash.data(), *snapOut = snapHash.data();
    inSlices(fresh.size(), [&](int from, int end, bool progress) {
        for (int j = from; j < end; ++j) {
            tickRow(j - from, progress);
            freshOut[j] = rowHash(*fresh[j]);
        }
    });
    inSlices(snap.size(), [&](int from, int end, bool progress) {
        for (int i = from; i < end; ++i) {
            tickRow(i - from, progress);
            snapOut[i] = rowHash(*snap[i]);
        }
    });
    QHash<uint, int> groupOfHash;      // hash -> a group of it
    QVector<int> head, nextOfHash;     // per group: its first row, the next group of the hash
    QVector<int> tail, next;           // per group: its last row; per row: the next of its group
    next.fill(-1, fresh.size());
    auto groupOf = [&](const QStringList &r, uint h) {
        auto it = groupOfHash.constFind(h);
        for (int g = it == groupOfHash.constEnd() ? -1 : it.value(); g >= 0; g = nextOfHash[g])
            if (*fresh[head[g]] == r)
                return g;
        return -1;
    };
    for (int j = 0; j < fresh.size(); ++j) {
        tickRow(j, true);
        int g = groupOf(*fresh[j], freshHash[j]);
        if (g < 0) {
            g = head.size();
            head.append(j);
            tail.append(j);
            nextOfHash.append(groupOfHash.value(freshHash[j], -1));
            groupOfHash.insert(freshHash[j], g);
        } else {
            next[tail[g]] = j;
            tail[g] = j;
        }
    }
    QVector<int> cursor = head;  // per group: its first row not taken
    QVector<int> unmatched;
    for (int i = 0; i < snap.size(); ++i) {
        tickRow(i, true);
        const int g = groupOf(*snap[i], snapHash[i]);
        if (g < 0 || cursor[g] < 0) {
            unmatched.append(i);
            continue;
        }
        const int j = cursor[g];
        cursor[g] = next[j];
        m.snapToOwner[i] = j;
        m.ownerToSnap[j] = i;
    }

    // rows changed in the file: the same identity, held once by each read
    // (identities only of the snapshot rows not found by texts; the other
    // rows' identities are made only where their hash is one of those)
    QSet<QString> wanted;
    QSet<uint> wantedHash;
    for (int i : qAsConst(unmatched)) {
        const QString id = identity(t, *snap[i]);
        uint h = 0;
        if (!id.isEmpty() && identityHash(t, *snap[i], &h)) {
            wanted.insert(id);
            wantedHash.insert(h);
        }
    }
    if (wanted.isEmpty())
        return m;
    auto maybeWanted = [&](const RowRefs &rows) {
        QVector<bool> maybe(rows.size(), false);
        bool *to = maybe.data();
        inSlices(rows.size(), [&](int from, int end, bool progress) {
            for (int j = from; j < end; ++j) {
                tickRow(j - from, progress);
                uint h = 0;
                to[j] = identityHash(t, *rows[j], &h) && wantedHash.contains(h);
            }
        });
        return maybe;
    };
    const QVector<bool> freshMaybe = maybeWanted(fresh);
    for (int j = 0; j < fresh.size(); ++j) {
        if (!freshMaybe[j])
            continue;
        const QString id = identity(t, *fresh[j]);
        if (wanted.contains(id))
            m.ownerById[id] = m.ownerById.contains(id) ? -1 : j;
    }
    QHash<QString, int> snapIdCount;
    const QVector<bool> snapMaybe = maybeWanted(snap);
    for (int i = 0; i < snap.size(); ++i) {
        if (!snapMaybe[i])
            continue;
        const QString id = identity(t, *snap[i]);
        if (wanted.contains(id))
            ++snapIdCount[id];
    }
    for (int i : qAsConst(unmatched)) {
        const QString id = identity(t, *snap[i]);
        if (id.isEmpty() || snapIdCount.value(id) != 1)
            continue;
        const int j = m.ownerById.value(id, -1);
        if (j < 0 || m.ownerToSnap[j] >= 0)
            continue;
        m.snapToOwner[i] = j;
        m.ownerToSnap[j] = i;
    }
    return m;
}

RowMerge mergeRows(const TableShape &t, const RowRefs &snap, const RowRefs &cur,
                   const QVector<int> &origin, const OwnerRows &owner, const RowMatch &match,
                   const SaveOptions &opt)
{
    const RowRefs &fresh = owner.texts;
    const int width = t.attrs.size();
    RowMerge m;
    m.state = QVector<RowState>(cur.size(), RowState::New);
    m.ownerRow = QVector<int>(cur.size(), -1);
    m.holder = QVector<int>(snap.size(), -1);
    for (int k = 0; k < cur.size(); ++k) {
        tickRow(k, true);
        const int o = origin.value(k, -1);
        if (o >= 0 && o < snap.size() && m.holder[o] < 0)
            m.holder[o] = k;  // a second claim on one snapshot row counts as new
    }
    m.mergedFrom = RowRefs(fresh.size(), nullptr);
    m.changedAt = QVector<int>(fresh.size(), -1);
    m.deleted = QVector<bool>(fresh.size(), false);

    for (int k = 0; k < cur.size(); ++k) {
        tickRow(k, true);
        const int o = origin.value(k, -1);
        if (o < 0 || o >= snap.size() || m.holder[o] != k)
            continue;  // New
        const QStringList &s = *snap[o];
        const QStringList &c = *cur[k];
        const int j = match.snapToOwner[o];
        if (j < 0) {
            // deleted from the file since the snapshot
            m.state[k] = RowState::Gone;
            if (c == s)
                continue;
            const QString id = identity(t, s);
            if (!id.isEmpty() && !match.ownerById.contains(id)) {
                // its object (key, number) is gone: deleted in another window;
                // writing it again would bring back what the user deleted
                m.told << rowLabel(t, c, opt) + ": удален в другом окне, изменения этого окна "
                                                "в нем не записаны";
                continue;
            }
            m.asked.append({Conflict::Rewrite, k, -1,
                            rowLabel(t, c, opt)
                                + ": не найден среди сохраненных строк (изменен или удален в "
                                  "другом окне); «Да» запишет его снова"});
            continue;
        }
        m.state[k] = RowState::Matched;
        m.ownerRow[k] = j;
        if (c == s)
            continue;  // not changed here: the file's row stays
        const QStringList &f = *fresh[j];
        if (&f == &s || f == s) {
            // the file holds the row as the caller read it: the caller's row
            m.mergedFrom[j] = &c;
            continue;
        }
        m.changedAt[j] = m.changed.size();
        m.changed.append(f);
        QStringList &merged = m.changed.last();
        QVector<int> conflicts;
        for (int col = 0; col < width; ++col) {
            if (c[col] == s[col])
                continue;  // not changed here: the file's value stays
            if (f[col] != s[col] && f[col] != c[col])
                conflicts.append(col);
            else
                merged[col] = c[col];
        }
        if (conflicts.isEmpty())
            continue;
        const QString id = identity(t, f);
        for (int col : qAsConst(conflicts)) {
            const QString item = rowLabel(t, f, opt) + ", " + caption(t, opt, col) + ": в окне "
                                 + c[col] + ", сохранено " + f[col] + " ("
                                 + writtenBy(t, id, col) + ")";
            const QString calculated = writtenByCalculation(t, merged, col);
            if (!calculated.isEmpty()) {
                m.told << item + ". Оставлено сохраненное: " + calculated
                              + ", следующий расчет все равно заменит значение окна";
                continue;
            }
            m.asked.append({Conflict::Cell, k, col, item});
        }
    }

    for (int j = 0; j < fresh.size(); ++j)
        if (m.changedAt[j] >= 0)
            m.mergedFrom[j] = &m.changed.at(m.changedAt[j]);

    // snapshot rows the caller deleted
    for (int i = 0; i < snap.size(); ++i) {
        tickRow(i, true);
        const int j = match.snapToOwner[i];
        if (m.holder[i] >= 0 || j < 0)
            continue;
        const QStringList &f = *fresh[j];
        const QStringList &s = *snap[i];
        if (f == s) {
            m.deleted[j] = true;
            continue;
        }
        QStringList changed;
        const QString id = identity(t, f);
        for (int col = 0; col < width; ++col)
            if (f[col] != s[col])
                changed << caption(t, opt, col) + " " + f[col] + " (" + writtenBy(t, id, col) + ")";
        m.asked.append({Conflict::Delete, j, -1,
                        rowLabel(t, f, opt) + ": удален в этом окне, но изменен после чтения: "
                            + changed.join(", ") + "; «Да» удалит его"});
    }
    return m;
}

bool askConflicts(const RowMerge &m, const SaveOptions &opt, int *questions)
{
    if (opt.conflicts != SaveOptions::Ask)
        return false;
    const QString bullet = "\n• ";
    bool windowSide = false;
    if (!m.asked.isEmpty()) {
        QStringList items;
        for (const Conflict &c : m.asked)
            items << c.text;
        ++*questions;
        const QString text = "Эти данные изменены после того, как окно их прочитало:" + bullet
                             + items.join(bullet)
                             + "\n\n«Да» — записать значения этого окна, «Нет» — оставить "
                               "сохраненные. Остальные изменения окна записываются в любом "
                               "случае.";
        windowSide = !MsgBox(text, kTitle);
    }
    if (!m.told.isEmpty())
        ShowWarning(kTitle, "Не записано:" + bullet + m.told.join(bullet));
    return windowSide;
}

void takeWindowSide(RowMerge &m, const RowRefs &cur)
{
    for (const Conflict &c : qAsConst(m.asked)) {
        switch (c.kind) {
        case Conflict::Cell:
            // the row of a cell conflict was changed on both sides: among the changed
            m.changed[m.changedAt[m.ownerRow[c.row]]][c.column] = cur[c.row]->at(c.column);
            break;
        case Conflict::Rewrite:
            m.state[c.row] = RowState::New;
            break;
        case Conflict::Delete:
            m.deleted[c.row] = true;
            break;
        }
    }
}

QVector<DocumentRow> layOutRows(int fileRows, const OwnerRows &owner, const RowMerge &m,
                                const RowRefs &cur, bool callerOrder)
{
    const QVector<int> &cand = owner.rows;
    const int owners = cand.size();
    // per file row, the owner row it is (-1 a row of another owner)
    QVector<int> ownerOf(fileRows, -1);
    for (int s = 0; s < owners; ++s)
        ownerOf[cand[s]] = s;
    QVector<DocumentRow> items;
    items.reserve(fileRows + cur.size());
    auto ownerItem = [&](int s) {
        DocumentRow it;
        const QStringList *merged = m.mergedFrom[s];
        if (!merged || *merged == *owner.texts[s])
            it.source = cand[s];
        else
            it.row = merged;
        items.append(it);
    };
    auto newItem = [&](int k) {
        DocumentRow it;
        it.row = cur[k];
        items.append(it);
    };
    // per owner row: the current row holding it, -1
    QVector<int> heldBy(owners, -1);
    for (int k = 0; k < m.ownerRow.size(); ++k)
        if (m.ownerRow[k] >= 0)
            heldBy[m.ownerRow[k]] = k;
    if (callerOrder) {
        // the caller's rows as one block in its order, where its first row
        // (held or deleted) stood in the file
        int anchor = -1;
        for (int j = 0; j < owners && anchor < 0; ++j)
            if (heldBy[j] >= 0 || m.deleted[j])
                anchor = j;
        auto block = [&]() {
            for (int k = 0; k < cur.size(); ++k) {
                if (m.state[k] == RowState::Matched)
                    ownerItem(m.ownerRow[k]);
                else if (m.state[k] == RowState::New)
                    newItem(k);
            }
        };
        for (int i = 0; i < fileRows; ++i) {
            tickRow(i, true);
            const int j = ownerOf[i];
            if (j < 0) {
                items.append({i, nullptr});
                continue;
            }
            if (j == anchor)
                block();
            if (heldBy[j] < 0 && !m.deleted[j])
                ownerItem(j);
        }
        if (anchor < 0)
            block();
        return items;
    }
    // a new row follows the caller's row before it, else precedes the one
    // after it, else goes to the end
    QHash<int, QVector<int>> after, before;
    QVector<int> atEnd;
    // the nearest matched row after each row, in one pass
    QVector<int> nextMatched(cur.size() + 1, -1);
    for (int k = cur.size() - 1; k >= 0; --k)
        nextMatched[k] = m.state[k] == RowState::Matched ? m.ownerRow[k] : nextMatched[k + 1];
    int prev = -1;
    for (int k = 0; k < cur.size(); ++k) {
        tickRow(k, true);
        if (m.state[k] == RowState::Matched) {
            prev = m.ownerRow[k];
            continue;
        }
        if (m.state[k] != RowState::New)
            continue;
        if (prev >= 0)
            after[prev].append(k);
        else if (nextMatched[k] >= 0)
            before[nextMatched[k]].append(k);
        else
            atEnd.append(k);
    }
    for (int i = 0; i < fileRows; ++i) {
        tickRow(i, true);
        const int j = ownerOf[i];
        if (j < 0) {
            items.append({i, nullptr});
            continue;
        }
        if (!before.isEmpty())
            for (int k : before.value(j))
                newItem(k);
        if (!m.deleted[j])
            ownerItem(j);
        if (!after.isEmpty())
            for (int k : after.value(j))
                newItem(k);
    }
    for (int k : qAsConst(atEnd))
        newItem(k);
    return items;
}

bool sameAsFile(const QVector<DocumentRow> &rows, int fileRows, const OwnerRows &owner)
{
    // every row is the file's row at its place (by content where the
    // caller's rows stand)
    if (rows.size() != fileRows)
        return false;
    QVector<int> ownerOf;  // per file row: its owner row, -1 (made off the diagonal only)
    auto ownerRowOf = [&](int i) {
        if (ownerOf.isEmpty()) {
            ownerOf.fill(-1, fileRows);
            for (int s = 0; s < owner.rows.size(); ++s)
                ownerOf[owner.rows[s]] = s;
        }
        return ownerOf[i];
    };
    for (int i = 0; i < rows.size(); ++i) {
        tickRow(i, true);
        const DocumentRow &it = rows[i];
        if (it.source == i)
            continue;
        const QStringList *text = it.row;
        if (!text && it.source >= 0) {
            const int s = ownerRowOf(it.source);
            if (s >= 0)
                text = owner.texts[s];
        }
        const int here = ownerRowOf(i);
        if (!text || here < 0 || *text != *owner.texts[here])
            return false;
    }
    return true;
}

} // namespace saveSteps

namespace {

using namespace saveSteps;

// A merged table ready to be written: its document, or empty (no row).
struct Merged {
    TableDocument doc;
    bool empty = false;
};

using CellWrites = QVector<QPair<QString, int>>;  // row identity, column

// The steps of a save up to its document: the document to write in *out,
// the cells it writes in *written. The outcome is Cancelled, Refused,
// NothingToSave, Saved for a table still to be written, or Failed (a
// document that does not read back, reported).
SaveResult mergeTableRows(const TableShape &t, const RowEdits &edits, const SaveOptions &opt,
                          Merged *out, CellWrites *written)
{
    SaveResult result;
    result.stored = edits.current;
    result.inFile = QVector<bool>(edits.current.size(), true);

    if (opt.confirm && MsgBox("Сохранить изменения?", kTitle)) {
        result.outcome = SaveOutcome::Cancelled;
        return result;
    }

    const int width = t.attrs.size();
    const QString path = Lorva_PATH + t.base + ".xml";
    const TableFile file = TableFile::read(t);
    reportTableRead(file, t.base);
    // the table is written only onto a whole read of it (and of every file
    // the command read): the user is told once
    if (file.status() == TableRead::Missing && !edits.snapshot.isEmpty())
        noteReadProblem(path, "Файла " + QDir::toNativeSeparators(path)
                                  + " нет, а в окне показаны строки из него");
    if (!commandMayWrite()) {
        result.outcome = SaveOutcome::Refused;
        return result;
    }

    // only the file's rows that can be the caller's are read: those with the
    // owner keys of a snapshot row (both ways of finding a snapshot row need
    // its keys); every other row is copied as it stands. A snapshot row the
    // file holds by bytes is as the reader gives it; a current row the
    // caller left as its snapshot row is that row.
    const OwnerRows owner = readOwnerRows(file, t, edits.snapshot);
    RowRefs known(edits.snapshot.size(), nullptr);
    for (int j = 0; j < owner.sameAs.size(); ++j)
        if (owner.sameAs[j] >= 0)
            known[owner.sameAs[j]] = owner.texts[j];
    const NormalRows snap = normalisedRows(edits.snapshot, width, known);
    known.fill(nullptr, edits.current.size());
    const QStringList **knownCur = known.data();
    inSlices(edits.current.size(), [&](int from, int end, bool progress) {
        for (int k = from; k < end; ++k) {
            tickRow(k - from, progress);
            const int o = edits.origin.value(k, -1);
            if (o >= 0 && o < snap.rows.size() && edits.current.at(k) == edits.snapshot.at(o))
                knownCur[k] = snap.rows[o];
        }
    });
    const NormalRows cur = normalisedRows(edits.current, width, known);
    const RowMatch match = matchRows(t, snap.rows, owner);
    RowMerge merge = mergeRows(t, snap.rows, cur.rows, edits.origin, owner, match, opt);
    if (askConflicts(merge, opt, &result.questions))
        takeWindowSide(merge, cur.rows);
    const QVector<DocumentRow> rows =
        layOutRows(file.size(), owner, merge, cur.rows, opt.callerOrder);

    // what the file holds now of each current row; a row that is what the
    // caller holds is left shared with it
    for (int k = 0; k < cur.rows.size(); ++k) {
        tickRow(k, true);
        const RowState state = merge.state[k];
        const QStringList &now =
            state == RowState::Matched ? merge.merged(owner, merge.ownerRow[k]) : *cur.rows[k];
        if (now != edits.current.at(k))
            result.stored[k] = now;
        result.inFile[k] = state != RowState::Gone;
    }
    // who writes which cells, recorded once the table is written
    if (written && !opt.writer.isEmpty()) {
        for (int k = 0; k < cur.rows.size(); ++k) {
            tickRow(k, true);
            const RowState state = merge.state[k];
            if (state == RowState::Gone)
                continue;
            const int j = merge.ownerRow[k];
            if (state == RowState::Matched && !merge.mergedFrom[j])
                continue;
            const QStringList &now = state == RowState::Matched ? merge.merged(owner, j) : *cur.rows[k];
            if (state == RowState::Matched && now == *owner.texts[j])
                continue;
            const QString id = identity(t, now);
            for (int col = 0; col < width; ++col)
                if (state == RowState::New || now[col] != owner.texts[j]->at(col))
                    written->append({id, col});
        }
    }
    if (sameAsFile(rows, file.size(), owner)) {
        result.outcome = SaveOutcome::NothingToSave;
        return result;
    }
    result.outcome = SaveOutcome::Saved;
    if (rows.isEmpty() && !t.emptyAllowed) {
        out->empty = true;
        return result;
    }
    TableWriter w(file, t.rootElem);
    // room for the whole table at once: rows copied in short runs between
    // changed ones are copied into the writer's own buffer
    qint64 anew = 0;
    for (const DocumentRow &r : rows)
        anew += r.row ? 1 : 0;
    w.reserve(file.bytes() + anew * 512 + (1 << 16));
    for (int i = 0; i < rows.size(); ++i) {
        tickRow(i, true);
        if (rows[i].row)
            w.row(*rows[i].row);
        else
            w.copy(rows[i].source);
    }
    QString error;
    out->doc = w.finishDocument(&error, path);
    if (!error.isEmpty()) {
        ShowWarning("Предупреждение", writeFailureText(path, error));
        result.stored = edits.current;
        result.inFile.fill(true);
        result.outcome = SaveOutcome::Failed;
    }
    return result;
}

// The journal of who wrote which cells, for the questions of later saves.
void recordWrites(const TableShape &t, const SaveOptions &opt, const CellWrites &written)
{
    const QDateTime now = QDateTime::currentDateTime();  // one time for the whole save
    int done = 0;
    for (const auto &cell : written) {
        tickRow(done++, true);  // a whole district's energies
        TableEvents::recordWrite(t.base, cell.first, cell.second, opt.writer, now);
    }
}

void markFailed(SaveResult &result, const RowEdits &edits)
{
    result.stored = edits.current;
    result.inFile = QVector<bool>(edits.current.size(), true);
    result.outcome = SaveOutcome::Failed;
}

} // namespace

SaveResult saveTableRows(const TableShape &t, const RowEdits &edits, const SaveOptions &opt)
{
    CommandReads reads;
    Merged out;
    CellWrites written;
    SaveResult result = mergeTableRows(t, edits, opt, &out, &written);
    if (!opt.alsoWrite.isEmpty()) {
        // the other files go in the same commit, also when the table needs no change
        if (result.outcome != SaveOutcome::Saved && result.outcome != SaveOutcome::NothingToSave)
            return result;
        if (result.outcome == SaveOutcome::Saved && out.empty) {
            ShowWarning("Предупреждение", "Пустая таблица -" + t.base);
            markFailed(result, edits);
            return result;
        }
        const bool tableWritten = result.outcome == SaveOutcome::Saved;
        QVector<FileWrite> files;
        if (tableWritten)
            files.append(out.doc.fileWrite(Lorva_PATH + t.base + ".xml", Lorva_PATH + t.base + ".bak"));
        files += opt.alsoWrite;
        if (writeFilesAllOrNone(files)) {
            result.outcome = SaveOutcome::Saved;
            if (tableWritten) {
                recordWrites(t, opt, written);
                keepWrittenIndex(Lorva_PATH + t.base + ".xml", out.doc);
            }
        } else {
            markFailed(result, edits);
        }
        return result;
    }
    if (result.outcome != SaveOutcome::Saved)
        return result;
    const QString path = Lorva_PATH + t.base + ".xml";
    if (out.empty) {
        ShowWarning("Предупреждение", "Пустая таблица -" + t.base);
        markFailed(result, edits);
    } else if (!writeFilePiecesAtomic(path, out.doc.pieces, Lorva_PATH + t.base + ".bak")) {
        ShowWarning("Предупреждение", writeFailureText(path));
        markFailed(result, edits);
    } else {
        recordWrites(t, opt, written);
        keepWrittenIndex(path, out.doc);
    }
    return result;
}

QVector<SaveResult> saveTableRowsTogether(const QVector<TableEdits> &tables,
                                          const SaveOptions &options)
{
    CommandReads reads;
    QVector<SaveResult> results;
    QVector<FileWrite> files;
    SaveOptions opt = options;
    auto allAs = [&](SaveOutcome o) {
        for (int i = 0; i < tables.size(); ++i) {
            if (i >= results.size())
                results.append(SaveResult());
            results[i].stored = tables[i].edits.current;
            results[i].inFile = QVector<bool>(tables[i].edits.current.size(), true);
            results[i].outcome = o;
        }
    };
    QVector<CellWrites> written(tables.size());
    QVector<TableDocument> docs(tables.size());
    for (const TableEdits &te : tables) {
        Merged out;
        SaveOptions own = opt;
        if (!te.captions.isEmpty())
            own.captions = te.captions;
        if (te.describe)
            own.describe = te.describe;
        if (te.fileOrder)
            own.callerOrder = false;
        results.append(mergeTableRows(te.table, te.edits, own, &out, &written[results.size()]));
        opt.confirm = false;  // one question for the whole save
        const SaveOutcome o = results.last().outcome;
        if (o == SaveOutcome::Cancelled || o == SaveOutcome::Refused) {
            // nothing is written when one table cannot be
            allAs(o);
            return results;
        }
        if (o == SaveOutcome::Failed) {
            allAs(SaveOutcome::Failed);
            return results;
        }
        if (o == SaveOutcome::Saved) {
            if (out.empty) {
                ShowWarning("Предупреждение", "Пустая таблица -" + te.table.base);
                allAs(SaveOutcome::Failed);
                return results;
            }
            files.append(out.doc.fileWrite(Lorva_PATH + te.table.base + ".xml",
                                           Lorva_PATH + te.table.base + ".bak"));
            docs[results.size() - 1] = out.doc;
        }
    }
    const bool ok = files.isEmpty() || writeFilesAllOrNone(files);
    for (int i = 0; i < tables.size(); ++i) {
        if (results[i].outcome != SaveOutcome::Saved)
            continue;
        if (ok) {
            recordWrites(tables[i].table, opt, written[i]);
            keepWrittenIndex(Lorva_PATH + tables[i].table.base + ".xml", docs[i]);
        } else
            markFailed(results[i], tables[i].edits);
    }
    return results;
}

bool reportSaved(SaveOutcome outcome)
{
    if (outcome != SaveOutcome::Saved && outcome != SaveOutcome::NothingToSave)
        return false;
    ShowInfo("Информация", "Данные сохранены");
    return true;
}

// ---- TrackedRows

void TrackedRows::load(const TableRows &rows)
{
    m_Edits.snapshot = rows;
    m_Edits.current = rows;
    m_Edits.origin.resize(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        m_Edits.origin[i] = i;
}

void TrackedRows::append(const QStringList &row)
{
    m_Edits.current.append(row);
    m_Edits.origin.append(-1);
}

void TrackedRows::insert(int i, const QStringList &row)
{
    m_Edits.current.insert(i, row);
    m_Edits.origin.insert(i, -1);
}

void TrackedRows::remove(int i)
{
    if (i < 0 || i >= m_Edits.current.size())
        return;
    m_Edits.current.remove(i);
    m_Edits.origin.remove(i);
}

bool TrackedRows::changed() const
{
    if (m_Edits.current.size() != m_Edits.snapshot.size())
        return true;
    const int width = m_Table.attrs.size();
    for (int i = 0; i < m_Edits.current.size(); ++i) {
        const int o = m_Edits.origin.value(i, -1);
        if (o != i || normalised(m_Edits.current[i], width)
                          != normalised(m_Edits.snapshot[o], width))
            return true;
    }
    return false;
}

SaveResult TrackedRows::save(const SaveOptions &options)
{
    SaveResult r = saveTableRows(m_Table, m_Edits, options);
    if (r.outcome != SaveOutcome::Saved && r.outcome != SaveOutcome::NothingToSave)
        return r;
    TableRows rows;
    for (int k = 0; k < r.stored.size(); ++k)
        if (r.inFile.value(k))
            rows.append(normalised(r.stored[k], m_Table.attrs.size()));
    load(rows);
    return r;
}
