/*
 * Turns the stored periods ticked for one year into loss reports, an Excel workbook or a deletion
 * from the archive. Reading fills m_Records with block headers and keeps the file's bytes in
 * m_Bytes; begin and end of a record point into those bytes until recordRows decodes its rows, so
 * records and bytes must be replaced together. The sel mark carries the user's choice from one
 * step to the next. Output goes through markForSum, combineMarked and a report builder. A deletion
 * goes through rereadForDeletion, marking, a question and removeMarked, so it starts from the file
 * as it stands at that moment.
 */
#include "CDlgArxiv.h"

#include "ArxivForms.h"
#include "CommandGuard.h"
#include "FileUtil.h"
#include "HtmlReport.h"
#include "Threads.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "Xlsx.h"
#include "WindowPlace.h"
#include "WorkDirLock.h"
#include "XmlGuard.h"

#include <QDir>
#include <atomic>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QMap>
#include <QSet>
#include <QTableWidgetItem>

namespace {

// Put together from Lorva_PATH on each call, so reading, rewriting and the messages name the same
// file even after the working directory has changed.
QString arxivPath()
{
    return Lorva_PATH + "arxiv10.xml";
}

} // namespace

CDlgArxiv::CDlgArxiv(QWidget *parent)
    : QDialog(parent)
{
    // The index in this list is the table row, and the stored period number is the index plus one:
    // "январь" is row 0 and period 1, "год" is row 12 and period 13.
    m_Months = QStringList{"январь", "февраль", "март",     "апрель",  "май",
                           "июнь",   "июль",    "август",   "сентябрь", "октябрь",
                           "ноябрь", "декабрь", "год"};
    m_iPES = 1;
    // Must come before the calls that name buttons, the table or the spin box, because it creates
    // them.
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // the reports and forms are written into the working directory too
    viewOnlyWhileReadOnly(this);
    viewOnlyWrites({ShowExcel, DelButton, DelArxiv});
    placeWindow(this, parent);

    if (UROV != 0)
        m_pDlgRES = parent;
    else
        m_pDlgPES = parent;

    // a command that fails (memory exhausted on a big archive, say) ends
    // with a box that says so; the window stays
    auto guarded = [this](void (CDlgArxiv::*slot)(), const char *what) {
        // The slot is wrapped together with a pointer to its text. The pointer is read when a
        // command fails, long after this constructor has returned, so what must be a string
        // literal or something else that lives as long.
        return guardedSlot(this, slot, [what] { return QString::fromUtf8(what); });
    };
    connect(ShowButton, &QPushButton::clicked, this,
            guarded(&CDlgArxiv::slot_showArxiv, "отчета по архиву потерь"));
    connect(ShowPower, &QPushButton::clicked, this,
            guarded(&CDlgArxiv::slot_showPower, "отчета по архиву потерь"));
    connect(ShowExcel, &QPushButton::clicked, this,
            guarded(&CDlgArxiv::slot_showExcel, "форм по архиву потерь"));
    connect(DelButton, &QPushButton::clicked, this,
            guarded(&CDlgArxiv::slot_delRow, "удаления данных из архива"));
    connect(DelArxiv, &QPushButton::clicked, this,
            guarded(&CDlgArxiv::slot_EraseArxiv, "удаления данных из архива"));

    LoadArxiv();

    tableWidget->verticalHeader()->hide();
    // LoadArxiv has already connected the spin box and filled the table for its initial value.
    // Setting another year here therefore refreshes the table through slot_MetodComboChanged;
    // setting the same year sends no signal, and the table is already right.
    spinBox->setValue(pYear.toInt());
}

// The opener holds a guarded pointer to this window; it is cleared when the
// window goes, whatever the level globals say by then.
CDlgArxiv::~CDlgArxiv() = default;

void CDlgArxiv::LoadArxiv()
{
    // UROV decides the level: 0 is the enterprise, anything else a district. At enterprise level
    // the global NRES is set to "0" as well, the same text that m_Nres gets and that matches looks
    // for in the blocks.
    if (UROV != 0) {
        m_iPES = 0;
    } else {
        m_iPES = 1;
        NRES = "0";
    }
    // The keys are copied from the globals because those follow the selection in the tree, while
    // this window has to stay with the object it was opened for.
    m_Npes = NPES;
    m_Nres = m_iPES ? QString("0") : NRES;
    m_Binding.setObject(m_iPES ? QStringList{m_Npes} : QStringList{m_Npes, m_Nres});
    m_Binding.reread = [this] { reloadArchive(); };
    // the window names its enterprise or district as the tree shows it
    if (!m_Binding.name().isEmpty())
        setWindowTitle("Архив потерь: " + m_Binding.name());

    {
        WaitScope wait("Чтение архива потерь");
        ReadArxiv();
    }

    // UniqueConnection keeps a repeated LoadArxiv from connecting the slot twice, which would
    // refresh the table twice for one change of the year.
    connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CDlgArxiv::slot_MetodComboChanged, Qt::UniqueConnection);
    tableWidget->horizontalHeader()->setStyleSheet(
        "::section{Background-color:rgb(190,190,190)}");
    tableWidget->setColumnWidth(0, 110);
    tableWidget->setColumnWidth(1, 85);
    tableWidget->setRowCount(m_Months.size());
    for (int i = 0; i < m_Months.size(); ++i) {
        tableWidget->setItem(i, 0, new QTableWidgetItem(m_Months[i]));
        auto *check = new QTableWidgetItem();
        check->setCheckState(Qt::Unchecked);
        tableWidget->setItem(i, 1, check);
    }
    // The year must be set before refreshTable, which compares the blocks with m_Year.
    m_Year = QString::number(spinBox->value());
    refreshTable();
}

// Replaces the records whatever the outcome. True means the file was read to its end; a missing
// file gives false as well, and status tells the two cases apart.
bool CDlgArxiv::ReadArxiv(ArxivRead *status)
{
    ArxivRead st = ArxivRead::Missing;
    QByteArray data;
    const QVector<ArxivBlock> blocks = readArxivIndex(arxivPath(), &data, &st);
    // With the list emptied first, recordsOf finds no rows to take over, so the records are built
    // from the blocks just read, and their positions refer to the bytes stored below.
    m_Records.clear();
    m_Records = recordsOf(blocks);
    m_Bytes = data;
    if (status)
        *status = st;
    return st == ArxivRead::Complete;
}

// Builds the new list while m_Records still holds the old one, so a caller that wants decoded rows
// to survive must assign the result afterwards.
QVector<RaionPot> CDlgArxiv::recordsOf(const QVector<ArxivBlock> &blocks) const
{
    // Digest to index of the old records that can be taken over. Records still to decode are left
    // out: their begin and end refer to the old bytes and would point at the wrong place in a new
    // file. Digest 0 means unknown and matches nothing.
    QHash<quint64, int> held;
    for (int i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].digest != 0 && m_Records[i].begin < 0)
            held.insert(m_Records[i].digest, i);
    QVector<RaionPot> records;
    records.reserve(blocks.size());
    for (const ArxivBlock &b : blocks) {
        const int i = b.digest != 0 ? held.value(b.digest, -1) : -1;
        if (i >= 0) {
            records.append(m_Records[i]);
            // The copy brings the old mark with it; without this a block chosen for an earlier
            // command would look chosen again.
            records.last().sel = false;
        } else {
            records.append(raionPotFromBlock(b.block));
            records.last().digest = b.digest;
            records.last().begin = b.begin;
            records.last().end = b.end;
        }
    }
    return records;
}

// The reference points into m_Records and is good until that list is replaced or changed in size.
const TableRows &CDlgArxiv::recordRows(int i)
{
    RaionPot &r = m_Records[i];
    if (r.begin >= 0) {
        // Reads from m_Bytes at the stored positions, so m_Bytes must still be the bytes these
        // positions were taken from.
        r.rows = arxivBlockRows(m_Bytes, r.begin, r.end);
        // The rule for a "0.000" dwpsxx has to be applied here too, or rows decoded late would
        // differ from rows that came with their block.
        showNoLoadSums(r.rows);
        // Setting both to -1 marks the rows as decoded. A block without rows is then not read
        // again, which an empty rows list alone could not show.
        r.begin = r.end = -1;
    }
    return r.rows;
}

void reloadArchiveWindows()
{
    // The list holds windows of other kinds too; the cast passes over those that are not archive
    // windows.
    for (WindowBinding *b : boundWindows())
        if (auto *w = qobject_cast<CDlgArxiv *>(b->window()))
            w->reloadArchive();
}

void CDlgArxiv::reloadArchive()
{
    {
        WaitScope wait("Чтение архива потерь");
        ReadArxiv();
    }
    // These are indexes into the list that was just replaced, so they would now name other
    // records.
    m_Unseen.clear();
    refreshTable();
}

// The blocks are turned into bytes first, and an error there skips the write through the
// short-circuit, leaving the present file and its backup untouched.
bool CDlgArxiv::SaveDelArxiv(const QVector<ResPoter> &blocks)
{
    const QString path = arxivPath();
    QString error;
    const QByteArray data = arxivXmlBytes(blocks, &error);
    if (!error.isEmpty() || !writeFileAtomic(path, data, Lorva_PATH + "arxiv10.bak", &error)) {
        ShowWarning("Предупреждение",
                    writeFailureText(path, error) + "\nДанные из архива не удалены", this);
        return false;
    }
    return true;
}

// The period is compared as text, so a stored "3" belongs to row 3 and a stored "03" does not. At
// enterprise level m_Nres is "0", which keeps the district blocks of the same enterprise out.
bool CDlgArxiv::matches(const RaionPot &b, int i) const
{
    return b.period == QString::number(i) && b.year == m_Year && b.npes == m_Npes
           && b.nres == m_Nres;
}

// One pass over the records collects the stored periods, then the rows are set from that. A row
// without a stored block is disabled, so the user cannot tick a period that has no data.
void CDlgArxiv::refreshTable()
{
    QSet<QString> stored;
    for (const RaionPot &b : qAsConst(m_Records)) {
        if (b.year == m_Year && b.npes == m_Npes && b.nres == m_Nres)
            stored.insert(b.period);
    }
    for (int i = 0; i < tableWidget->rowCount(); ++i) {
        QTableWidgetItem *caption = tableWidget->item(i, 0);
        QTableWidgetItem *check = tableWidget->item(i, 1);
        if (!caption || !check)
            continue;
        caption->setFlags(Qt::NoItemFlags);
        // Ticks are dropped on each refresh; otherwise one made for another year would stay on a
        // row and choose that period in the new year.
        check->setCheckState(Qt::Unchecked);
        check->setFlags(Qt::NoItemFlags);
        // Row 0 asks for "1" and row 12 for "13", the numbering that matches and markTicked use.
        if (stored.contains(QString::number(i + 1))) {
            caption->setFlags(Qt::ItemIsEnabled);
            check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        }
    }
}

void CDlgArxiv::slot_MetodComboChanged(int /*row*/)
{
    m_Year = QString::number(spinBox->value());
    refreshTable();
}

// The result counts blocks, not periods: March stored twice gives 2. Either pointer may be null.
// The captions are appended to what the string holds, so it should come in empty.
int CDlgArxiv::markTicked(QString *period, QString *captions)
{
    // Marks left by an earlier command, or by a question the user declined, are removed before the
    // new choice is made.
    for (RaionPot &b : m_Records)
        b.sel = false;
    int count = 0;
    QList<int> periods;
    for (int i = 0; i < tableWidget->rowCount() && i < m_Months.size(); ++i) {
        const QTableWidgetItem *check = tableWidget->item(i, 1);
        if (!check || check->checkState() == Qt::Unchecked)
            continue;
        for (RaionPot &b : m_Records) {
            if (!matches(b, i + 1))
                continue;
            b.sel = true;
            ++count;
            periods << i + 1;
            if (captions)
                *captions += typeCaptions(b.type);
        }
    }
    if (period)
        *period = periodCaption(periods, m_Months, m_Year);
    return count;
}

// Relies on the marks set by markForSum, which leaves one record for each period. The first marked
// record supplies the row order, so the order of the records in the archive decides which rows the
// report shows.
TableRows CDlgArxiv::combineMarked()
{
    QVector<int> marked;
    for (int i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].sel)
            marked.append(i);
    if (marked.isEmpty())
        return {};
    // the first block's rows are the report's; the others only add to them:
    // a block not decoded yet is read as it is added, not kept
    QVector<ArxivRowsOf> blocks(marked.size());
    // data() detaches the list now if it is shared. The pointers to rows taken below then stay
    // good while recordRows changes the first record on another thread.
    const RaionPot *const records = m_Records.data();  // no copy made from here on
    for (int k = 1; k < marked.size(); ++k) {
        const RaionPot &r = records[marked[k]];
        if (r.begin >= 0)
            blocks[k] = {nullptr, &m_Bytes, r.begin, r.end};
        else
            blocks[k] = {&r.rows, nullptr, -1, -1};
    }
    // the first block decoded while the stored ones after it are checked
    const int threads = qMax(1, qMin(marked.size(), largeFileThreads()));
    // Starts at 1 because block 0 is decoded by thread 0 and needs no check.
    std::atomic<int> next{1};
    ArxivRowsOf *const of = blocks.data();
    runOnThreads(threads, [&](int t) {
        if (t == 0)
            of[0].rows = &recordRows(marked.first());
        // next++ hands each index to a single thread, so no two write the same entry of blocks. A
        // block whose rows are already decoded has no data and keeps whole at -1.
        for (int k = next++; k < marked.size(); k = next++)
            if (of[k].data)
                of[k].whole = arxivBlockWhole(m_Bytes, of[k].begin, of[k].end);
    });
    return combineBlocksById(blocks);
}

// On success the sel marks name one record for each ticked period; on a refusal they are all
// cleared, so nothing stays chosen.
bool CDlgArxiv::markForSum(QString *period, QString *captions)
{
    // The captions are not asked for here, since markTicked would add the texts of duplicate
    // records that are unmarked further down. They are collected at the end instead.
    if (markTicked(period, nullptr) == 0) {
        ShowWarning("Предупреждение", "Не выбраны данные для вывода", this);
        return false;
    }
    // A QMap gives each period once and in ascending order, which serves the check for the year
    // with its months and the order of the captions.
    QMap<int, QVector<int>> byPeriod;  // period -> its marked records
    for (int i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].sel)
            byPeriod[m_Records[i].period.toInt()].append(i);
    auto refuse = [this](const QString &why) {
        for (RaionPot &b : m_Records)
            b.sel = false;
        ShowWarning("Предупреждение", why, this);
        return false;
    };
    const QString mix = periodMixRefusal(byPeriod.keys(), m_Months, m_Year);
    if (!mix.isEmpty())
        return refuse(mix);
    // A period stored more than once (an archive put together by hand)
    // counts once when the records are one calculation; different ones
    // are not added up.
    bool twice = false;
    for (const QVector<int> &records : qAsConst(byPeriod))
        twice = twice || records.size() > 1;
    if (twice) {
        QString differing;
        {
            WaitScope wait("Отчет по архиву потерь");
            for (auto it = byPeriod.cbegin(); it != byPeriod.cend() && differing.isEmpty(); ++it) {
                const QVector<int> &same = it.value();
                const TableRows first = recordRows(same.first());
                for (int k = 1; k < same.size(); ++k) {
                    // The type is compared first, as a difference there settles the matter without
                    // decoding the other record's rows.
                    if (m_Records[same[k]].type != m_Records[same.first()].type
                        || recordRows(same[k]) != first) {
                        differing = periodCaption({it.key()}, m_Months, m_Year);
                        break;
                    }
                    // An equal duplicate loses its mark: with March stored three times alike, the
                    // second and third are unmarked and March is added once.
                    m_Records[same[k]].sel = false;
                }
            }
        }
        if (!differing.isEmpty())
            return refuse("В архиве записано несколько разных расчетов этого объекта за "
                          + differing
                          + ": какой из них верный, неизвестно, а в сумме период был бы учтен "
                            "дважды. Удалите этот период из архива и запишите его расчет снова.");
    }
    if (captions)
        for (const QVector<int> &records : qAsConst(byPeriod))
            for (const int i : records)
                if (m_Records[i].sel)
                    *captions += typeCaptions(m_Records[i].type);
    return true;
}

// The marking must succeed before combineMarked runs, since that takes whatever is marked. When it
// fails, the user has already been told why, so the slot just returns.
void CDlgArxiv::slot_showArxiv()
{
    QString period, captions;
    if (!markForSum(&period, &captions))
        return;
    WaitScope wait("Отчет по архиву потерь");
    m_Rows = combineMarked();
    HtmlBody(kEnergyReportTitle, period, energyReportBody(m_Rows, m_iPES, captions), 1);
}

void CDlgArxiv::slot_showPower()
{
    QString period;
    if (!markForSum(&period, nullptr))
        return;
    // rows of the periods are paired by id, as in the energy report
    WaitScope wait("Отчет по архиву потерь");
    m_Rows = combineMarked();
    HtmlBody(kPowerReportTitle, period, powerReportBody(m_Rows), 1);
}

void CDlgArxiv::slot_showExcel()
{
    // markForSum fills the period and the conditions, and the names are added below; the workbook
    // path depends on the names alone, not on the period.
    ArxivFormTexts texts;
    if (!markForSum(&texts.period, &texts.conditions))
        return;
    // one blank between the words: "Архив потерь Приозерный РЭС"
    texts.names = pNameRas.join(' ');
    const QString path = arxivWorkbookPath(texts.names);
    // the workbook of an earlier output may hold the user's own additions
    if (QFileInfo::exists(path)
        && MsgBox("Файл " + QFileInfo(path).fileName()
                      + " уже есть в рабочей папке. Заменить его? Все изменения, сделанные "
                        "в нем, будут потеряны.",
                  "Вывод в Excel"))
        return;
    // Reached when the file does not exist yet or MsgBox returned zero. Any other answer has ended
    // the command before rows were added up.
    WaitScope wait("Формы по архиву потерь");
    m_Rows = combineMarked();

    xlsx::Workbook book;
    buildArxivWorkbook(book, m_Rows, texts);
    QString why;
    if (!book.save(path, &why)) {
        ShowError("Ошибка", writeFailureText(path, why), this);
        return;
    }
    ShowInfo("Информация", "Данные сохранены в файл " + path);
}

bool CDlgArxiv::rereadForDeletion()
{
    // the archive rows of an object of another model are not this window's
    if (!m_Binding.mayWrite())
        return false;
    // A merge made while the window was open must survive the rewrite and
    // be shown: the blocks are taken as the file has them now; a block whose
    // bytes the window has read keeps the rows it holds.
    ArxivRead st = ArxivRead::Missing;
    QByteArray data;
    const QVector<ArxivBlock> blocks = readArxivIndex(arxivPath(), &data, &st);
    // Stops before m_Records is touched, so after a refusal the window still works with what it
    // had read.
    if (st == ArxivRead::Incomplete) {
        ShowWarning("Предупреждение",
                    "Данные не удалены: файл архива " + QDir::toNativeSeparators(arxivPath())
                        + " поврежден, а запись потеряла бы данные после повреждения",
                    this);
        return false;
    }
    // What the window knows so far, gathered before the records are replaced. A separator stands
    // between the texts so that neighbours cannot run together: "1","12" and "11","2" would
    // otherwise both read "112".
    QSet<quint64> shownDigests;
    // blocks of a file not in the writer's layout have no digests: by their texts
    auto textOf = [](const RaionPot &b) {
        QString t = QStringList{b.year, b.period, b.npes, b.nres, b.type}.join(QChar(0x1f));
        for (const QStringList &row : b.rows)
            t += QChar(0x1e) + row.join(QChar(0x1f));
        return t;
    };
    QSet<QString> shownTexts;
    for (const RaionPot &b : qAsConst(m_Records)) {
        if (b.digest != 0)
            shownDigests.insert(b.digest);
        else
            shownTexts.insert(textOf(b));
    }
    // Has to run while m_Records still holds the old list, the source of the rows already decoded.
    QVector<RaionPot> records = recordsOf(blocks);
    m_Unseen.clear();
    for (int i = 0; i < records.size(); ++i) {
        const RaionPot &r = records[i];
        if (r.digest != 0 ? !shownDigests.contains(r.digest) : !shownTexts.contains(textOf(r)))
            m_Unseen.insert(i);
        WaitProgress(QString(), i, records.size());
    }
    // Records and bytes change together: positions of blocks not decoded yet refer to data, and
    // records taken over have none.
    m_Records = records;
    m_Bytes = data;
    return true;
}

bool CDlgArxiv::removeMarked(const QString &removed)
{
    // The blocks of the ticked periods go; every other block is copied from
    // the file as it stands (a merge made while the window was open stays).
    QSet<QString> marked;
    // Blocks are chosen in the file by their four header texts, so blocks with the same year,
    // period, enterprise and district go together.
    QVector<RaionPot> kept;
    kept.reserve(m_Records.size());
    auto headerKey = [](const QString &year, const QString &period, const QString &npes,
                        const QString &nres) {
        return QStringList{year, period, npes, nres}.join(QChar(0x1f));
    };
    for (const RaionPot &b : qAsConst(m_Records)) {
        if (b.sel)
            marked.insert(headerKey(b.year, b.period, b.npes, b.nres));
        else
            kept.append(b);
    }
    QString error;
    const ArxivEdit done = deleteArxivBlocks(
        arxivPath(), Lorva_PATH + "arxiv10.bak",
        [&](const ResPoter &h) { return marked.contains(headerKey(h.year, h.period, h.npes, h.nres)); },
        &error);
    if (done == ArxivEdit::Refused || done == ArxivEdit::Failed) {
        ShowWarning("Предупреждение",
                    writeFailureText(arxivPath(), error) + "\nДанные из архива не удалены", this);
        return false;
    }
    // The kept records may still point into m_Bytes, which is left as it was and not read anew, so
    // their positions stay good. m_Unseen is rebuilt by rereadForDeletion before its next use.
    m_Records = kept;
    refreshTable();
    ShowInfo("Удаление данных из архива",
             "Данные удалены из архива" + (removed.isEmpty() ? QString() : ": " + removed) + ".",
             this);
    return true;
}

void CDlgArxiv::slot_delRow()
{
    if (refusedWhileReadOnly("Удаление данных из архива"))
        return;
    {
        WaitScope wait("Чтение архива потерь");
        if (!rereadForDeletion())
            return;
    }
    // Marks the records just read, not those the table was filled from; a ticked period that has
    // gone from the file therefore adds nothing to the count.
    const int count = markTicked(nullptr, nullptr);
    if (count == 0) {
        ShowWarning("Предупреждение", "Не выбраны данные для удаления", this);
        refreshTable();  // the ticks of periods the file no longer holds go
        return;
    }
    // only what the window showed is deleted: a period written anew (or an
    // archive loaded) since then is shown first
    for (int i = 0; i < m_Records.size(); ++i) {
        if (m_Records[i].sel && m_Unseen.contains(i)) {
            // The refreshed table now shows these records, so when the user ticks them again the
            // next reading finds them among the known ones and the deletion can go on.
            m_Unseen.clear();
            refreshTable();
            ShowWarning("Предупреждение",
                        "Архив потерь изменился после того, как окно его прочитало: данные за "
                        "отмеченные периоды в нем теперь другие. Ничего не удалено. Окно "
                        "показывает архив, каким он стал; отметьте периоды снова.",
                        this);
            return;
        }
    }
    // the question names the periods: "… Период: январь – февраль 2025 года."
    QString period;
    markTicked(&period, nullptr);
    const QString question =
        (count == 1 ? "Удалить данные за месяц? Период: " : "Удалить данные за несколько месяцев? Периоды: ")
        + period + ".";
    if (MsgBox(question, "Удаление данных из архива"))
        return;
    WaitScope wait("Удаление данных из архива");
    removeMarked(period);
}

void CDlgArxiv::slot_EraseArxiv()
{
    if (refusedWhileReadOnly("Удаление данных из архива"))
        return;
    {
        WaitScope wait("Чтение архива потерь");
        if (!rereadForDeletion())
            return;
    }
    int count = 0;
    for (RaionPot &b : m_Records) {
        // Chosen by year alone, without matches, so blocks of other enterprises and districts are
        // taken too, as the question says. If the user declines, the marks stay until the next
        // command sets them anew.
        b.sel = b.year == m_Year;
        if (b.sel)
            ++count;
    }
    if (count == 0) {
        ShowWarning("Предупреждение", "Нет данных для удаления за выбранный год", this);
        return;
    }
    if (MsgBox("Удалить данные за " + m_Year + " год по всем ПЭС и РЭС архива?",
               "Предупреждение"))
        return;
    WaitScope wait("Удаление данных из архива");
    removeMarked(m_Year + " год, все ПЭС и РЭС");
}
