#include "ObjectOps.h"

#include "CommandReads.h"
#include "FileUtil.h"
#include "SliceRelease.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "WindowBinding.h"
#include "XmlGuard.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const char *kInfo = "Информация";
const char *kWarn = "Предупреждение";
const char *kError = "Ошибка";

// The tables of the hierarchy, top down. Index = level for the first four.
enum { TPes, TRes, TZentr, TFider, TUchFid, TFid04, TUch04, TCount };

struct TableDef {
    const char *base;
    const QStringList *attrs;
    const char *rowElem;
    const char *rootElem;
};

const TableDef &tableDef(int t)
{
    static const TableDef defs[TCount] = {
        {"pes", &attrPES, "PES", "net10_PES"},
        {"res", &attrRES, "RES", "net10_RES"},
        {"zentr", &attrZP, "ZP", "net10_ZP"},
        {"fider", &attrFid, "FIDER", "net10_fider"},
        {"uch_fid", &attrUchFid, "UCH_FID", "net10_uch_fid"},
        {"fider04", &attrFid04, "FID04", "net10_Fid04"},
        {"uch_04", &attrUch04, "UCH_04", "net10_uch_04"},
    };
    return defs[t];
}

// Column of the name in the own table of a level.
int nameColumn(int level)
{
    return level + 1;
}

QStringList emptyRow(int size)
{
    QStringList row;
    row.reserve(size);
    for (int i = 0; i < size; ++i)
        row.append(QString());
    return row;
}

// True when the first n key columns of the row equal keys.
bool keysMatch(const QStringList &row, const QStringList &keys, int n)
{
    if (row.size() < n || keys.size() < n)
        return false;
    for (int i = 0; i < n; ++i)
        if (row[i] != keys[i])
            return false;
    return true;
}

void rekey(QStringList &row, const QStringList &keys)
{
    for (int i = 0; i < keys.size() && i < row.size(); ++i)
        row[i] = keys[i];
}

// The keys of the parent under which an object of the level goes.
QStringList destinationParent(int level)
{
    return QStringList{NPES, NRES, NZP}.mid(0, level);
}

QStringList defaultRow(int level, const QStringList &keys)
{
    switch (level) {
    case 0:
        return {keys[0], "Новый ПЭС"};
    case 1:
        return {keys[0], keys[1], "Новый РЭС", "", "", ""};
    case 2:
        return {keys[0], keys[1], keys[2], "Новый ЦП", "", "0", "0.4", "10", "10", "10",
                "0.5", "1", "0.3", "1", "0", ""};
    case 3:
        return {keys[0], keys[1], keys[2], keys[3], "Новый фидер", "", "0", "0", "0", "3",
                "0.4", "0.5", "0.3", "0", "0", "0", "0", "0", "0", "0", "0", "1"};
    }
    return {};
}

// The tables one operation works on: each read once (as byte ranges and
// owner keys), changed row by row, and written back together: untouched
// rows are copied as they stand, changed and new rows are written anew.
class Session
{
public:
    // what: the message that opens a failure report
    explicit Session(const QString &what) : m_reads(what), m_what(what) {}
    // the changed and new rows of a big object run to millions of strings:
    // freed a slice at a time from the event loop
    ~Session()
    {
        for (Table &tab : m_tables) {
            TableRows rows;
            rows.reserve(tab.replaced.size() + tab.appended.size());
            for (auto it = tab.replaced.begin(); it != tab.replaced.end(); ++it)
                rows.append(std::move(it.value()));
            tab.replaced.clear();
            for (Added &a : tab.appended)
                rows.append(std::move(a.texts));
            tab.appended.clear();
            releaseInSlices(std::move(rows));
        }
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Reads table t; false (after reporting) when it was not read completely.
    bool load(int t)
    {
        const TableDef &d = tableDef(t);
        // Older models may have no file of 0.4 kV sections: nothing follows then.
        if (t == TUch04 && !QFile::exists(Lorva_PATH + d.base + ".xml"))
            return true;
        WaitProgress(m_what.isEmpty() ? QString() : "Чтение " + QString(d.base) + ".xml");
        Table &tab = m_tables[t];
        tab.file = TableFile::read(d.base, *d.attrs, d.rowElem);
        reportTableRead(tab.file, d.base);
        tab.dropped = QVector<bool>(tab.file.size(), false);
        // the model is changed only with every table read whole (a folder at
        // a table's name included; told once)
        return commandMayWrite();
    }
    bool loadRange(int from, int to)
    {
        for (int t = from; t <= to; ++t)
            if (!load(t))
                return false;
        return true;
    }

    const TableFile &file(int t) const { return m_tables[t].file; }
    // Rows of table t owned by the first keys.size() keys, in file order.
    QVector<int> rowsOf(int t, const QStringList &keys) const
    {
        return m_tables[t].file.rowsOf(keys);
    }
    QStringList row(int t, int i) const
    {
        const Table &tab = m_tables[t];
        auto it = tab.replaced.constFind(i);
        if (it != tab.replaced.constEnd())
            return it.value();
        QStringList r = tab.file.row(i);
        auto k = tab.rekeyed.constFind(i);
        if (k != tab.rekeyed.constEnd())
            rekey(r, k.value());
        return r;
    }
    void replace(int t, int i, const QStringList &row)
    {
        m_tables[t].rekeyed.remove(i);
        m_tables[t].replaced.insert(i, row);
        m_tables[t].changed = true;
    }
    // File row i of table t gets the leading owner keys keys (the rest of
    // it is written as it stands).
    void rekeyRow(int t, int i, const QStringList &keys)
    {
        m_tables[t].replaced.remove(i);
        m_tables[t].rekeyed.insert(i, keys);
        m_tables[t].changed = true;
    }
    // Appends a copy of file row i of table t with the leading owner keys keys.
    void appendRekeyed(int t, int i, const QStringList &keys)
    {
        m_tables[t].appended.append({QStringList(), i, keys});
        m_tables[t].changed = true;
    }
    void drop(int t, int i)
    {
        m_tables[t].dropped[i] = true;
        m_tables[t].changed = true;
    }
    void append(int t, const QStringList &row)
    {
        m_tables[t].appended.append({row, -1, QStringList()});
        m_tables[t].changed = true;
    }
    // The whole table anew, in the order of the rows given (file rows by
    // index): a sort.
    void reorder(int t, const QVector<int> &order)
    {
        m_tables[t].order = order;
        m_tables[t].changed = true;
    }
    // One more than the largest key at column level among the rows of table
    // t owned by parent (the rows appended by this operation count too).
    QString nextKey(int t, int level, const QStringList &parent) const
    {
        const Table &tab = m_tables[t];
        qlonglong best = 0;
        for (int i : tab.file.rowsOf(parent)) {
            bool ok = false;
            const qlonglong k = tab.file.key(i, level).toLongLong(&ok);
            if (ok && k > best)
                best = k;
        }
        // rows appended by this operation count too
        TableRows appended;
        for (const Added &a : tab.appended) {
            if (a.source < 0) {
                appended.append(a.texts);
                continue;
            }
            QStringList keys = a.keys;
            for (int c = keys.size(); c <= level; ++c)
                keys.append(tab.file.key(a.source, c));
            appended.append(keys);
        }
        return QString::number(qMax(best + 1, nextObjectKey(appended, level, parent).toLongLong()));
    }

    // About the size of table t as the commit would write it (0: not known
    // without making it): the rows copied under a pasted object are their
    // bytes with the new owner keys.
    qint64 estimatedBytes(int t) const
    {
        const Table &tab = m_tables[t];
        if (!tab.file.byRange())
            return 0;
        qint64 n = tab.file.bytes();
        for (int i = 0; i < tab.dropped.size(); ++i)
            if (tab.dropped[i])
                n -= tab.file.rowByteSize(i);
        QVector<QVector<QString>> oldKeys(tab.file.keyCount());
        for (int c = 0; c < oldKeys.size(); ++c)
            oldKeys[c] = tab.file.keyTexts(c);
        int done = 0;
        for (const Added &a : tab.appended) {
            if ((++done & 0xFFFF) == 0)
                WaitProgress(QString());
            if (a.source < 0)
                continue;  // a row of texts: a few hundred bytes
            n += tab.file.rowByteSize(a.source) + 3;  // its indent and line end
            for (int c = 0; c < a.keys.size() && c < oldKeys.size(); ++c)
                n += a.keys[c].size() - oldKeys[c].value(tab.file.keyIdAt(a.source, c)).size();
        }
        return n;
    }

    // Writes every changed table, all or none.
    bool commit()
    {
        // a table the readers would refuse is refused from its estimate,
        // before any document of hundreds of megabytes is made
        for (int t = 0; t < TCount; ++t) {
            if (!m_tables[t].changed)
                continue;
            const qint64 estimate = estimatedBytes(t);
            if (estimate - estimate / 64 <= xmlMaxFileBytes())
                continue;  // near the bound: the document itself decides
            const QString path = Lorva_PATH + tableDef(t).base + ".xml";
            ShowWarning(kWarn, writeFailureText(path, xmlSizeRefusal(estimate)));
            ShowError(kError, m_what + ". Модель не изменена");
            return false;
        }
        QVector<FileWrite> files;
        QVector<TableDocument> docs;
        for (int t = 0; t < TCount; ++t) {
            const Table &tab = m_tables[t];
            if (!tab.changed)
                continue;
            const TableDef &d = tableDef(t);
            WaitProgress("Запись " + QString(d.base) + ".xml");
            const bool sameShape = tab.file.attrs() == *d.attrs && tab.file.rowElem() == d.rowElem;
            TableWriter w = sameShape ? TableWriter(tab.file, d.rootElem)
                                      : TableWriter(*d.attrs, d.rowElem, d.rootElem);
            // room for the whole document at once: a buffer of hundreds of MB
            // grown by doubling is copied whole in one step
            const qint64 perRow = tab.file.size() > 0 ? tab.file.bytes() / tab.file.size() + 16 : 256;
            w.reserve(tab.file.bytes() + tab.appended.size() * perRow + (1 << 16));
            const qint64 total = tab.file.size() + tab.appended.size();
            qint64 done = 0;
            auto tick = [&] {
                if ((++done & 0xFFF) == 0)
                    WaitProgress(QString(), done, total);
            };
            auto put = [&](int i) {
                tick();
                if (tab.dropped[i])
                    return;
                auto it = tab.replaced.constFind(i);
                auto k = tab.rekeyed.constFind(i);
                if (it != tab.replaced.constEnd())
                    w.row(it.value());
                else if (k != tab.rekeyed.constEnd())
                    w.copyRekeyed(tab.file, i, k.value());
                else
                    w.copyFrom(tab.file, i);
            };
            if (!tab.order.isEmpty()) {
                for (int i : tab.order)
                    put(i);
            } else {
                for (int i = 0; i < tab.file.size(); ++i)
                    put(i);
            }
            for (const Added &a : tab.appended) {
                tick();
                if (a.source < 0)
                    w.row(a.texts);
                else
                    w.copyRekeyed(tab.file, a.source, a.keys);
            }
            const QString path = Lorva_PATH + d.base + ".xml";
            QString error;
            const TableDocument doc = w.finishDocument(&error, path);
            if (!error.isEmpty()) {
                ShowWarning(kWarn, writeFailureText(path, error));
                ShowError(kError, m_what + ". Модель не изменена");
                return false;
            }
            files.append(doc.fileWrite(path, Lorva_PATH + d.base + ".bak"));
            docs.append(doc);
        }
        QStringList notRestored;
        if (writeFilesAllOrNone(files, &notRestored)) {
            for (int i = 0; i < files.size(); ++i)
                keepWrittenIndex(files[i].path, docs[i]);
            return true;
        }
        if (notRestored.isEmpty())
            ShowError(kError, m_what + ". Модель не изменена");
        else
            ShowError(kError, m_what + ". Изменения внесены не полностью, не восстановлены таблицы: "
                                    + notRestored.join(", "));
        return false;
    }

private:
    // A row appended: texts, or a copy of file row source re-keyed.
    struct Added {
        QStringList texts;
        int source = -1;
        QStringList keys;
    };
    struct Table {
        TableFile file;
        QHash<int, QStringList> replaced;
        QHash<int, QStringList> rekeyed;  // file row -> its new leading keys
        QVector<bool> dropped;
        QVector<Added> appended;
        QVector<int> order;
        bool changed = false;
    };
    CommandReads m_reads;  // this command's reads
    QString m_what;
    Table m_tables[TCount];
};

// Copies (copy = true) or re-keys the rows below the object `keys` of `level`
// in every table under it, giving them the key prefix dest (nothing is
// decoded: the writer splices the new keys into the rows' bytes).
void carryRowsBelow(Session &s, int level, const QStringList &keys, const QStringList &dest,
                    bool copy)
{
    int done = 0;
    for (int t = level + 1; t < TCount; ++t)
        for (int i : s.rowsOf(t, keys)) {
            if ((++done & 0xFFF) == 0)
                WaitProgress(QString());
            if (copy)
                s.appendRekeyed(t, i, dest);
            else
                s.rekeyRow(t, i, dest);
        }
}

} // namespace

QString nextObjectKey(const TableRows &rows, int level, const QStringList &parentKeys)
{
    qlonglong best = 0;
    for (const QStringList &row : rows) {
        if (row.size() <= level || !keysMatch(row, parentKeys, level))
            continue;
        bool ok = false;
        const qlonglong k = row[level].toLongLong(&ok);
        if (ok && k > best)
            best = k;
    }
    // nor a number an open window still holds for an object gone meanwhile
    best = qMax<qlonglong>(best, heldNumber(NumberKind::Object, parentKeys.mid(0, level)));
    return QString::number(best + 1);
}

QVector<int> nameOrder(const TableRows &rows, int nameColumn)
{
    QVector<int> order(rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // QString's operator< compares UTF-16 code units, case-sensitively.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return rows[a].value(nameColumn) < rows[b].value(nameColumn);
    });
    return order;
}

bool writeFilesAllOrNone(const QVector<FileWrite> &files, QStringList *notRestored)
{
    // a command that could not read a file it needs writes nothing (told once)
    if (!commandMayWrite())
        return false;
    QString failed, error;
    switch (writeFilesAtomic(files, &failed, &error)) {
    case CommitResult::Done:
        return true;
    case CommitResult::NotWritten:
        ShowWarning(kWarn, commitFailureText(failed, error, files));
        return false;
    case CommitResult::Pending:
        break;
    }
    // neither written nor put back: every file of the commit waits for it
    QStringList names;
    for (const FileWrite &f : files)
        names << QFileInfo(f.path).fileName();
    ShowWarning(kWarn, "Невозможно создать файл " + failed + ": " + error + ". Файлы "
                           + names.join(", ")
                           + " записаны не полностью и не восстановлены. Запись будет завершена "
                             "или отменена при следующем запуске программы, до этого эти файлы "
                             "не могут быть изменены. Перезапустите программу");
    if (notRestored)
        for (const FileWrite &f : files)
            notRestored->append(QFileInfo(f.path).completeBaseName());
    return false;
}

bool writeTablesAllOrNone(const QVector<TableUpdate> &tables, QStringList *notRestored)
{
    // every document is made and checked before any file is touched
    QVector<FileWrite> files;
    for (const TableUpdate &u : tables) {
        const QString path = Lorva_PATH + u.base + ".xml";
        QString error;
        const QByteArray data = tableXmlBytes(u.attrs, u.rowElem, u.rootElem, u.rows, path, &error);
        if (!error.isEmpty()) {
            ShowWarning(kWarn, writeFailureText(path, error));
            return false;
        }
        files.append({path, data, Lorva_PATH + u.base + ".bak", {}, {}});
    }
    return writeFilesAllOrNone(files, notRestored);
}

bool CreateNewObj(int level)
{
    if (level < 0 || level > 3)
        return false;
    Session s("Объект не создан");
    if (!s.load(level))
        return false;
    QStringList keys = destinationParent(level);
    keys.append(s.nextKey(level, level, keys));
    s.append(level, defaultRow(level, keys));
    return s.commit();
}

int InsertObj(const QStringList &keys)
{
    const int level = keys.size() - 1;
    if (level < 1 || level > 3)  // enterprises are not copied
        return 1;
    WaitScope wait("Вставка объекта");
    Session s("Объект не добавлен");
    if (!s.loadRange(level, TCount - 1))
        return 1;
    const QVector<int> found = s.rowsOf(level, keys);
    if (found.isEmpty()) {
        ShowWarning(kWarn, "Копируемый объект не найден");
        return 1;
    }
    const QStringList source = s.row(level, found.first());
    QStringList dest = destinationParent(level);
    dest.append(s.nextKey(level, level, dest));
    QStringList row;
    if (level == 1) {
        // a pasted district starts without dispatcher name and temperature
        row = emptyRow(attrRES.size());
        rekey(row, dest);
        row[2] = source.value(2) + "- копия";
    } else {
        row = source;
        rekey(row, dest);
        row[nameColumn(level)] += "- копия";
    }
    s.append(level, row);
    carryRowsBelow(s, level, keys, dest, true);
    if (!s.commit())
        return 1;
    ShowInfo(kInfo, "Объект добавлен");
    return 0;
}

int ChangeObj(const QStringList &keys)
{
    const int level = keys.size() - 1;
    if (level < 1 || level > 3)  // enterprises are not moved
        return 1;
    WaitScope wait("Перенос объекта");
    Session s("Объект не перемещен");
    if (!s.loadRange(level, TCount - 1))
        return 1;
    const QVector<int> found = s.rowsOf(level, keys);
    if (found.isEmpty()) {
        ShowWarning(kWarn, "Переносимый объект не найден");
        return 1;
    }
    QStringList dest = destinationParent(level);
    dest.append(s.nextKey(level, level, dest));
    QStringList row = s.row(level, found.first());
    rekey(row, dest);
    s.replace(level, found.first(), row);
    carryRowsBelow(s, level, keys, dest, false);
    if (!s.commit())
        return 1;
    ShowInfo(kInfo, "Объект перемещен");
    return 0;
}

bool DeleteObj(int level, const QString &npes, const QString &nres, const QString &nzp,
               const QString &nfid)
{
    if (level < 0 || level > 3)
        return false;
    const QStringList keys = QStringList{npes, nres, nzp, nfid}.mid(0, level + 1);
    WaitScope wait("Удаление объекта");
    Session s("Объект не удален");
    if (!s.loadRange(level, TCount - 1))
        return false;
    for (int t = level; t < TCount; ++t) {
        const QVector<int> rows = s.rowsOf(t, keys);
        // an enterprise row goes alone; below it every matching row goes
        for (int i : rows) {
            s.drop(t, i);
            if (t == TPes)
                break;
        }
    }
    return s.commit();
}

int UpdateObj(int level, const QString &name, const QString &npes, const QString &nres,
              const QString &nzp, const QString &nfid)
{
    if (level < 0 || level > 3)
        return 1;
    const QStringList keys = QStringList{npes, nres, nzp, nfid}.mid(0, level + 1);
    Session s("Название не сохранено");
    if (!s.load(level))
        return 1;
    const QVector<int> found = s.rowsOf(level, keys);
    if (found.isEmpty()) {
        ShowWarning(kWarn, "Объект не найден, название не сохранено");
        return 1;
    }
    QStringList row = s.row(level, found.first());
    row[nameColumn(level)] = name;
    s.replace(level, found.first(), row);
    return s.commit() ? 0 : 1;
}

bool SortObj(int level)
{
    if (level < 1 || level > 3)
        return true;
    const TableDef &d = tableDef(level);
    Session s("Таблица не отсортирована");
    if (!s.load(level))
        return false;
    const TableRows rows = s.file(level).rows();
    if (rows.isEmpty())  // the writer refuses an empty table with its warning
        return saveShablonXML(d.base, *d.attrs, d.rowElem, d.rootElem, rows);
    s.reorder(level, nameOrder(rows, nameColumn(level)));
    return s.commit();
}
