#include "TableSave.h"

#include "ObjectOps.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <QDate>
#include <QHash>
#include <QSet>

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
    return {"fider04", attrFid04, "FID04", "net10_Fid04", 4, int(attrFid04.indexOf("nlin")), -1};
}

TableShape TableShape::uch04()
{
    return {"uch_04", attrUch04, "UCH_04", "net10_uch_04", 5, int(attrUch04.indexOf("key")), -1};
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

// The file rows whose owner keys are those of some snapshot row; every row
// of a table without owner keys.
QVector<int> candidateRows(const TableFile &file, const TableShape &t, const TableRows &snap)
{
    const int k = qMin(t.keyColumns, file.keyCount());
    if (k <= 0 || t.nameColumn >= 0)
        return file.rowsOf({});
    QSet<QVector<int>> owners;
    // a key text is looked up once, however many snapshot rows carry it
    QVector<QHash<QString, int>> idOf(k);
    for (const QStringList &r : snap) {
        QVector<int> ids;
        for (int c = 0; c < k; ++c) {
            const QString text = r.value(c);
            auto it = idOf[c].constFind(text);
            if (it == idOf[c].constEnd())
                it = idOf[c].insert(text, file.keyId(c, text));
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
    const QVector<int> only = owners.size() == 1 ? *owners.begin() : QVector<int>();
    QVector<int> ids(k);
    for (int i = 0; i < file.size(); ++i) {
        for (int c = 0; c < k; ++c)
            ids[c] = file.keyIdAt(i, c);
        if (only.isEmpty() ? owners.contains(ids) : ids == only)
            out.append(i);
    }
    return out;
}

} // namespace

namespace {

// A merged table ready to be written: its document, or empty (no row).
struct Merged {
    TableDocument doc;
    bool empty = false;
};

using CellWrites = QVector<QPair<QString, int>>;  // row identity, column

// Steps 1 to 4 of a save: the document to write in *out, the cells it writes
// in *written. The outcome is Cancelled, Refused, NothingToSave, Saved for a
// table still to be written, or Failed (a document that does not read back,
// reported).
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
    // the waiting window is let through every few thousand rows of work
    qint64 work = 0;
    auto tick = [&work] {
        if ((++work & 0xFFF) == 0)
            WaitProgress(QString());
    };
    const TableFile file = TableFile::read(t);
    reportTableRead(file, t.base);
    const TableRead status = file.status();
    if (status == TableRead::Incomplete
        || (status == TableRead::Missing && !edits.snapshot.isEmpty())) {
        ShowError("Ошибка", "Таблица не записана, чтобы не потерять данные: файл "
                                  + QString(status == TableRead::Missing
                                                ? "отсутствует -"
                                                : "прочитан не полностью -")
                                  + path);
        result.outcome = SaveOutcome::Refused;
        return result;
    }

    TableRows snap, cur;
    snap.reserve(edits.snapshot.size());
    for (const QStringList &r : edits.snapshot) {
        tick();
        snap.append(normalised(r, width));
    }
    cur.reserve(edits.current.size());
    for (const QStringList &r : edits.current) {
        tick();
        cur.append(normalised(r, width));
    }

    // Only the file's rows that can be the caller's are read: those with
    // the owner keys of a snapshot row (both ways of finding a snapshot row
    // need its keys); every other row is copied as it stands.
    const QVector<int> cand = candidateRows(file, t, snap);
    TableRows fresh(cand.size());
    {
        // a file row whose bytes are the snapshot row's as the writer writes
        // them holds its texts: only the other rows are decoded (the
        // snapshot is taken in the file's order, a row added or removed
        // since is stepped over)
        TableFile::RowScratch scratch;
        QVector<int> decode;
        int p = 0;
        for (int j = 0; j < cand.size(); ++j) {
            tick();
            int hit = -1;
            for (int q = p; q < snap.size() && q <= p + 1 && hit < 0; ++q)
                if (file.rowIs(cand[j], snap[q], scratch))
                    hit = q;
            if (hit >= 0) {
                fresh[j] = snap[hit];
                p = hit + 1;
            } else {
                decode.append(j);
            }
        }
        QVector<int> rows;
        rows.reserve(decode.size());
        for (int j : decode)
            rows.append(cand[j]);
        const TableRows decoded = file.rows(rows);
        for (int k = 0; k < decode.size(); ++k)
            fresh[decode[k]] = normalised(decoded[k], width);
    }

    // ---- the snapshot rows in the fresh table
    QVector<int> snapToFresh(snap.size(), -1);
    QVector<int> freshTaken(fresh.size(), -1);  // snapshot row matched to it
    QHash<QString, int> freshById;  // identity -> its fresh row, -1 when held twice
    {
        // rows of equal texts, each taken in the file's order
        struct Group {
            int first;        // a fresh row of these texts
            QVector<int> rows;
            int next = 0;
        };
        QVector<Group> groups;
        QHash<uint, QVector<int>> groupsOf;  // hash of the texts -> groups
        auto hashOfRow = [](const QStringList &r) {
            uint h = 0;
            for (const QString &v : r)
                h = h * 31u + qHash(v);
            return h;
        };
        auto groupOf = [&](const QStringList &r, uint h) {
            auto it = groupsOf.constFind(h);
            if (it != groupsOf.constEnd())
                for (int g : it.value())
                    if (fresh[groups[g].first] == r)
                        return g;
            return -1;
        };
        groups.reserve(fresh.size());
        for (int j = 0; j < fresh.size(); ++j) {
            tick();
            const uint h = hashOfRow(fresh[j]);
            int g = groupOf(fresh[j], h);
            if (g < 0) {
                g = groups.size();
                groups.append({j, {}, 0});
                groupsOf[h].append(g);
            }
            groups[g].rows.append(j);
        }
        QVector<int> unmatched;
        for (int i = 0; i < snap.size(); ++i) {
            tick();
            const int g = groupOf(snap[i], hashOfRow(snap[i]));
            if (g < 0 || groups[g].next >= groups[g].rows.size()) {
                unmatched.append(i);
                continue;
            }
            const int j = groups[g].rows[groups[g].next++];
            snapToFresh[i] = j;
            freshTaken[j] = i;
        }
        // rows changed in the file: the same identity, held once by each
        // read (identities only of the snapshot rows not found by texts)
        QSet<QString> wanted;
        for (int i : qAsConst(unmatched)) {
            const QString id = identity(t, snap[i]);
            if (!id.isEmpty())
                wanted.insert(id);
        }
        if (!wanted.isEmpty()) {
            for (int j = 0; j < fresh.size(); ++j) {
                tick();
                const QString id = identity(t, fresh[j]);
                if (wanted.contains(id))
                    freshById[id] = freshById.contains(id) ? -1 : j;
            }
            QHash<QString, int> snapIdCount;
            for (const QStringList &r : snap) {
                tick();
                const QString id = identity(t, r);
                if (wanted.contains(id))
                    ++snapIdCount[id];
            }
            for (int i : qAsConst(unmatched)) {
                const QString id = identity(t, snap[i]);
                if (id.isEmpty() || snapIdCount.value(id) != 1)
                    continue;
                const int j = freshById.value(id, -1);
                if (j < 0 || freshTaken[j] >= 0)
                    continue;
                snapToFresh[i] = j;
                freshTaken[j] = i;
            }
        }
    }

    // ---- what the caller did with each row
    enum State { Matched, New, Gone };
    QVector<State> state(cur.size(), New);
    QVector<int> curFresh(cur.size(), -1);
    QVector<int> snapUser(snap.size(), -1);  // current row holding the snapshot row
    for (int k = 0; k < cur.size(); ++k) {
        const int o = edits.origin.value(k, -1);
        if (o >= 0 && o < snap.size() && snapUser[o] < 0)
            snapUser[o] = k;  // a second claim on one snapshot row counts as new
    }
    TableRows merged = fresh;
    QVector<bool> freshDeleted(fresh.size(), false);
    int questions = 0;
    // What the user decides in one question ("Да": the window's version of
    // every item), and what is only told.
    QStringList asked, told;
    QVector<std::function<void()>> windowWins;
    const QString bullet = "\n• ";

    for (int k = 0; k < cur.size(); ++k) {
        tick();
        const int o = edits.origin.value(k, -1);
        if (o < 0 || o >= snap.size() || snapUser[o] != k)
            continue;  // New
        const QStringList &s = snap[o];
        const QStringList &c = cur[k];
        const int j = snapToFresh[o];
        if (j < 0) {
            // deleted from the file since the snapshot
            state[k] = Gone;
            if (c == s)
                continue;
            const QString id = identity(t, s);
            if (!id.isEmpty() && !freshById.contains(id)) {
                // its object (key, number) is gone: deleted in another window;
                // writing it again would bring back what the user deleted
                told << rowLabel(t, c, opt) + ": удален в другом окне, изменения этого окна "
                                              "в нем не записаны";
                continue;
            }
            asked << rowLabel(t, c, opt)
                         + ": не найден среди сохраненных строк (изменен или удален в другом "
                           "окне); «Да» запишет его снова";
            windowWins.append([&state, k] { state[k] = New; });
            continue;
        }
        state[k] = Matched;
        curFresh[k] = j;
        const QStringList &f = fresh[j];
        QStringList &m = merged[j];
        QVector<int> conflicts;
        for (int col = 0; col < width; ++col) {
            if (c[col] == s[col])
                continue;  // not changed here: the file's value stays
            if (f[col] != s[col] && f[col] != c[col])
                conflicts.append(col);
            else
                m[col] = c[col];
        }
        const QString id = identity(t, f);
        for (int col : conflicts) {
            const QString item = rowLabel(t, f, opt) + ", " + caption(t, opt, col) + ": в окне "
                                 + c[col] + ", сохранено " + f[col] + " ("
                                 + writtenBy(t, id, col) + ")";
            const QString calculated = writtenByCalculation(t, m, col);
            if (!calculated.isEmpty()) {
                told << item + ". Оставлено сохраненное: " + calculated
                            + ", следующий расчет все равно заменит значение окна";
                continue;
            }
            asked << item;
            windowWins.append([&m, &c, col] { m[col] = c[col]; });
        }
    }

    // snapshot rows the caller deleted
    for (int i = 0; i < snap.size(); ++i) {
        const int j = snapToFresh[i];
        if (snapUser[i] >= 0 || j < 0)
            continue;
        if (fresh[j] == snap[i]) {
            freshDeleted[j] = true;
            continue;
        }
        QStringList changed;
        const QString id = identity(t, fresh[j]);
        for (int col = 0; col < width; ++col)
            if (fresh[j][col] != snap[i][col])
                changed << caption(t, opt, col) + " " + fresh[j][col] + " ("
                               + writtenBy(t, id, col) + ")";
        asked << rowLabel(t, fresh[j], opt) + ": удален в этом окне, но изменен после чтения: "
                     + changed.join(", ") + "; «Да» удалит его";
        windowWins.append([&freshDeleted, j] { freshDeleted[j] = true; });
    }

    if (opt.conflicts == SaveOptions::Ask) {
        if (!asked.isEmpty()) {
            ++questions;
            const QString text =
                "Эти данные изменены после того, как окно их прочитало:" + bullet
                + asked.join(bullet)
                + "\n\n«Да» — записать значения этого окна, «Нет» — оставить сохраненные. "
                  "Остальные изменения окна записываются в любом случае.";
            if (!MsgBox(text, kTitle))
                for (const auto &wins : windowWins)
                    wins();
        }
        if (!told.isEmpty())
            ShowWarning(kTitle, "Не записано:" + bullet + told.join(bullet));
    }

    // ---- the table to write: per file row, the rows of the caller's
    // subset that stand there (-1 a copy of the file row as it is)
    struct Item {
        int source = -1;              // file row copied, or
        const QStringList *row = nullptr;  // texts written
    };
    QVector<int> subOf(file.size(), -1);
    for (int s = 0; s < cand.size(); ++s)
        subOf[cand[s]] = s;
    QVector<Item> items;
    items.reserve(file.size() + cur.size());
    auto freshItem = [&](int s) {
        Item it;
        if (merged[s] == fresh[s])
            it.source = cand[s];
        else
            it.row = &merged[s];
        items.append(it);
    };
    auto newItem = [&](const QStringList &row) {
        Item it;
        it.row = &row;
        items.append(it);
    };
    if (opt.callerOrder) {
        int anchor = -1;
        for (int j = 0; j < fresh.size() && anchor < 0; ++j)
            if (freshTaken[j] >= 0 && (snapUser[freshTaken[j]] >= 0 || freshDeleted[j]))
                anchor = j;
        auto block = [&]() {
            for (int k = 0; k < cur.size(); ++k) {
                if (state[k] == Matched)
                    freshItem(curFresh[k]);
                else if (state[k] == New)
                    newItem(cur[k]);
            }
        };
        for (int i = 0; i < file.size(); ++i) {
            tick();
            const int j = subOf[i];
            if (j < 0) {
                items.append({i, nullptr});
                continue;
            }
            if (j == anchor)
                block();
            const bool callers = freshTaken[j] >= 0 && snapUser[freshTaken[j]] >= 0;
            if (!callers && !freshDeleted[j])
                freshItem(j);
        }
        if (anchor < 0)
            block();
    } else {
        // a new row follows the caller's row before it, else precedes the
        // one after it, else goes to the end
        QHash<int, QVector<int>> after, before;
        QVector<int> atEnd;
        // the nearest matched row after each row, in one pass
        QVector<int> nextMatched(cur.size() + 1, -1);
        for (int k = cur.size() - 1; k >= 0; --k)
            nextMatched[k] = state[k] == Matched ? curFresh[k] : nextMatched[k + 1];
        int prev = -1;
        for (int k = 0; k < cur.size(); ++k) {
            if (state[k] == Matched) {
                prev = curFresh[k];
                continue;
            }
            if (state[k] != New)
                continue;
            if (prev >= 0)
                after[prev].append(k);
            else if (nextMatched[k] >= 0)
                before[nextMatched[k]].append(k);
            else
                atEnd.append(k);
        }
        for (int i = 0; i < file.size(); ++i) {
            tick();
            const int j = subOf[i];
            if (j < 0) {
                items.append({i, nullptr});
                continue;
            }
            for (int k : before.value(j))
                newItem(cur[k]);
            if (!freshDeleted[j])
                freshItem(j);
            for (int k : after.value(j))
                newItem(cur[k]);
        }
        for (int k : atEnd)
            newItem(cur[k]);
    }

    result.questions = questions;
    for (int k = 0; k < cur.size(); ++k) {
        result.stored[k] = state[k] == Matched ? merged[curFresh[k]] : cur[k];
        result.inFile[k] = state[k] != Gone;
    }
    // who writes which cells, recorded once the table is written
    if (written && !opt.writer.isEmpty()) {
        for (int k = 0; k < cur.size(); ++k) {
            if (state[k] == Gone)
                continue;
            const QStringList &now = result.stored[k];
            QString id;
            bool named = false;
            for (int col = 0; col < width; ++col)
                if (state[k] == New || now[col] != fresh[curFresh[k]][col]) {
                    if (!named) {
                        id = identity(t, now);
                        named = true;
                    }
                    written->append({id, col});
                }
        }
    }
    // nothing to write when every row is the file's row at its place (by
    // content where the caller's rows stand)
    bool same = items.size() == file.size();
    for (int i = 0; i < items.size() && same; ++i) {
        tick();
        const Item &it = items[i];
        if (it.source == i)
            continue;
        const QStringList *text = it.row;
        if (!text && it.source >= 0 && subOf[it.source] >= 0)
            text = &fresh[subOf[it.source]];
        same = text && subOf[i] >= 0 && *text == fresh[subOf[i]];
    }
    if (same) {
        result.outcome = SaveOutcome::NothingToSave;
        return result;
    }
    result.outcome = SaveOutcome::Saved;
    if (items.isEmpty()) {
        out->empty = true;
        return result;
    }
    TableWriter w(file, t.rootElem);
    for (const Item &it : qAsConst(items)) {
        tick();
        if (it.row)
            w.row(*it.row);
        else
            w.copy(it.source);
    }
    QString error;
    out->doc = w.finishDocument(&error, path);
    if (!error.isEmpty()) {
        ShowWarning("Предупреждение", "Невозможно создать файл -" + path + " (" + error + ")");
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
    for (const auto &cell : written)
        TableEvents::recordWrite(t.base, cell.first, cell.second, opt.writer, now);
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
        ShowWarning("Предупреждение", "Невозможно создать файл -" + path);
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
