#include "HtmlReport.h"

#include <climits>
#include <cmath>
#include <memory>

#include "CommandReads.h"
#include "FileUtil.h"
#include "Globals.h"
#include "Threads.h"
#include "UiSeam.h"
#include "WorkDirLock.h"
#include "XmlGuard.h"
#include "PageMarkup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <thread>
#include <type_traits>
#include <utility>

namespace {

// A page name with ".html" stays within the limits of safeFileName (150
// characters, 200 bytes), so the extension is never cut.
constexpr int kPageNameLength = 120;
constexpr int kPageNameBytes = 180;

const char *const kBodyStyle =
    "<body style = 'font-size:11pt; font-weight:400; font-style:normal; "
    "text-decoration:none; background-color: #FFFFFF'>\n";
const char *const kTableStart =
    "<table border='1' bgcolor='#DEECFC' align='center' width='100%' cellspacing='0' "
    "cellpadding ='2'>\n";

QString th(const QString &caption, int colspan = 1, int rowspan = 1)
{
    QString cell = "<th";
    if (colspan > 1)
        cell += QString(" colspan=\"%1\"").arg(colspan);
    if (rowspan > 1)
        cell += QString(" rowspan=\"%1\"").arg(rowspan);
    return cell + ">" + caption + "</th>";
}

const QLatin1String kNoWrap(" style='white-space:nowrap'");

// The visible text of a cell holds numbers only (and at least one digit).
bool isNumberText(const QStringRef &cell)
{
    bool digit = false;
    bool inTag = false;
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        if (inTag) {
            inTag = c != QLatin1Char('>');
            continue;
        }
        if (c == QLatin1Char('<')) {
            inTag = true;
        } else if (c == QLatin1Char('&')) {
            // only the blank entity may stand between numbers
            if (cell.mid(i, 6) != QLatin1String("&nbsp;"))
                return false;
            i += 5;
        } else if (c.isDigit()) {
            digit = true;
        } else if (!c.isSpace()) {
            switch (c.unicode()) {
            case '.': case ',': case '-': case '+': case '%':
                break;
            default:
                return false;
            }
        }
    }
    return digit;
}

// The rows of one table as the parser reads its tags: where each begins,
// whether it holds a header cell or no cell, and the most rows a cell it
// begins spans (the tags given in order, from the end of the table's start
// tag to its end).
class TableRowTags
{
public:
    explicit TableRowTags(const char *text) : m_Text(text) {}
    void tag(const markup::Tag &t)
    {
        if (t.opens("tr")) {
            endRow();
            starts.append(t.begin);
            m_Th = m_Td = false;
            m_Span = 1;
        } else if (t.opens("td") || t.opens("th")) {
            m_Th = m_Th || t.is("th");
            m_Td = m_Td || t.is("td");
            if (!starts.isEmpty())
                m_Span = std::max(m_Span, markup::spanOf(m_Text, t, "rowspan"));
        }
    }
    // The rows end at end.
    void finish(int end)
    {
        endRow();
        starts.append(end);
    }
    QVector<int> starts;  // and the end after the last
    QVector<bool> heads;
    QVector<int> spans;

private:
    void endRow()
    {
        if (starts.isEmpty())
            return;
        heads.append(m_Th || !m_Td);
        spans.append(m_Span);
    }
    const char *m_Text;
    bool m_Th = false, m_Td = false;
    int m_Span = 1;
};

// Appends the rows of one table, [begin, end) of s, cut into parts of at
// most maxRows data rows; tag is the table's start tag.
void appendTableRows(QByteArray &out, const QByteArray &s, const QByteArray &tag, int begin, int end,
                     const TableRowTags &table, int maxRows, int firstRows)
{
    const QVector<int> &starts = table.starts;
    const QVector<bool> &heads = table.heads;
    const int rows = starts.size() - 1;
    // the first row heads the table (some pages head it with bold cells)
    int header = std::min(rows, 1);
    while (header < rows && heads[header])
        ++header;
    // a table longer than its first part is cut, so that the first screen
    // of its page is laid out as soon as that part is
    if (rows - header <= firstRows) {
        out.append(s.constData() + begin, end - begin);
        return;
    }
    // what opens every part: the text before the first row and the header rows
    const QByteArray lead = s.mid(begin, starts[header] - begin);
    out += lead;
    int inPart = 0;
    int partRows = firstRows;
    int spanLeft = 0;  // rows still covered by a cell above
    for (int k = header; k < rows; ++k) {
        if (inPart >= partRows && spanLeft == 0) {
            out += "</table>\n";
            out += tag;
            out += lead;
            inPart = 0;
            partRows = maxRows;
        }
        out.append(s.constData() + starts[k], starts[k + 1] - starts[k]);
        ++inPart;
        spanLeft = std::max(spanLeft - 1, table.spans[k] - 1);
    }
}

} // namespace

QByteArray splitLongTables(const QByteArray &markup, int maxRows, int firstRows)
{
    if (maxRows < 1)
        return markup;
    firstRows = qBound(1, firstRows, maxRows);
    QByteArray out;
    out.reserve(markup.size() + markup.size() / 16);
    int from = 0;
    markup::Scanner scan(markup);
    while (true) {
        // the next table, its rows and its end, as the parser reads the tags
        int open = -1, tagEnd = -1, close = -1, closeEnd = -1;
        bool nested = false;
        TableRowTags rows(markup.constData());
        while (scan.next()) {
            const markup::Tag &t = scan.tag();
            if (t.opens("table")) {
                if (open >= 0) {
                    nested = true;
                    break;
                }
                open = t.begin;
                tagEnd = t.end;
            } else if (open >= 0 && t.closes("table")) {
                close = t.begin;
                closeEnd = t.end;
                break;
            } else if (open >= 0) {
                rows.tag(t);
            }
        }
        if (open < 0 || nested)
            break;  // no table more, or a table within a table: the rest stays as it is
        // a table left open ends with the page body (its rows read up to there)
        int end = close;
        if (end < 0) {
            end = markup.indexOf("</body>", tagEnd);
            if (end < 0)
                end = markup.size();
            rows = TableRowTags(markup.constData());
            markup::Scanner within(markup.constData(), tagEnd, end);
            while (within.next())
                rows.tag(within.tag());
        }
        rows.finish(end);
        out.append(markup.constData() + from, tagEnd - from);
        appendTableRows(out, markup, markup.mid(open, tagEnd - open), tagEnd, end, rows, maxRows, firstRows);
        from = end;
        if (close < 0)
            break;
        scan.moveTo(closeEnd);
    }
    out.append(markup.constData() + from, markup.size() - from);
    return out;
}

QString splitLongTables(const QString &markup, int maxRows, int firstRows)
{
    return QString::fromUtf8(splitLongTables(markup.toUtf8(), maxRows, firstRows));
}

namespace {

// The next cell start tag ("<td" followed by '>' or a blank) from `from`, or -1.
int nextCell(const QString &markup, int from)
{
    int open = markup.indexOf(QLatin1String("<td"), from);
    while (open >= 0 && open + 3 < markup.size() && markup[open + 3] != QLatin1Char('>')
           && !markup[open + 3].isSpace())
        open = markup.indexOf(QLatin1String("<td"), open + 3);
    return open;
}

// numberCellsNoWrap, appended to out; done counts the cells so far (the
// waiting window is told every few thousand, with `at` the markup's place
// in all of it, and `total` all of it, unless tell is false).
void appendNumberCellsNoWrap(QString &out, const QString &markup, int *done, qint64 at = 0,
                             qint64 total = -1, bool tell = true)
{
    int from = 0;
    for (;; ++*done) {
        if (tell && (*done & 0xFFF) == 0xFFF)
            WaitProgress(QString(), at + from, total < 0 ? markup.size() : total);
        const int open = nextCell(markup, from);
        const int tagEnd = open < 0 ? -1 : markup.indexOf(QLatin1Char('>'), open);
        const int close = tagEnd < 0 ? -1 : markup.indexOf(QLatin1String("</td>"), tagEnd);
        if (close < 0) {
            out += markup.midRef(from);
            return;
        }
        const QStringRef tag = markup.midRef(open, tagEnd - open);
        const QStringRef cell = markup.midRef(tagEnd + 1, close - tagEnd - 1);
        out += markup.midRef(from, tagEnd - from);
        if (!tag.contains(QLatin1String("style=")) && !cell.contains(QLatin1String("<td"))
            && isNumberText(cell))
            out += kNoWrap;
        out += markup.midRef(tagEnd, close - tagEnd);
        from = close;
    }
}

// Whether every cell the piece of markup starts is closed in it: then it
// is marked alone as it would be within the whole markup.
bool cellsClosedIn(const QString &piece)
{
    // nor a tag left open
    const int lt = piece.lastIndexOf(QLatin1Char('<'));
    if (lt >= 0 && piece.indexOf(QLatin1Char('>'), lt) < 0)
        return false;
    const int last = piece.lastIndexOf(QLatin1String("<td"));
    if (last < 0)
        return true;
    const int open = nextCell(piece, last);
    if (open < 0)
        return true;
    const int tagEnd = piece.indexOf(QLatin1Char('>'), open);
    return tagEnd >= 0 && piece.indexOf(QLatin1String("</td>"), tagEnd) >= 0;
}

} // namespace

QString numberCellsNoWrap(const QString &markup)
{
    QString out;
    out.reserve(markup.size() + markup.size() / 8);
    int done = 0;
    appendNumberCellsNoWrap(out, markup, &done);
    return out;
}

QString HtmlEsc(const QString &text)
{
    // most model texts hold nothing to escape and go in as they are
    for (const QChar c : text)
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&')
            || c == QLatin1Char('"'))
            return text.toHtmlEscaped();
    return text;
}

const QString kNoResult = QStringLiteral("—");

bool isUsableResult(double v)
{
    return std::isfinite(v) && std::abs(v) <= kResultBound;
}

QString withoutSignedZero(QString text)
{
    if (!text.startsWith(QLatin1Char('-')))
        return text;
    for (int i = 1; i < text.size(); ++i)
        if (text.at(i) != QLatin1Char('0') && text.at(i) != QLatin1Char('.'))
            return text;
    return text.size() > 1 ? text.mid(1) : text;
}

QString resultText(double v, int decimals)
{
    return isUsableResult(v) ? withoutSignedZero(QString::number(v, 'f', decimals)) : kNoResult;
}

QString shareText(double part, double whole, int decimals)
{
    if (!(whole > 0))
        return QString::number(0.0, 'f', decimals);
    return resultText(part / (whole / 100), decimals);
}

namespace {

// The sanitised name within length and bytes; a longer one is cut and told
// apart from others sharing the cut part by a short hash of the whole name.
QString boundedName(const QString &title, int maxLength, int maxBytes)
{
    const QString whole = safeFileName(title, 1 << 20);
    if (whole.size() <= maxLength && whole.toUtf8().size() <= maxBytes)
        return whole;
    // Too long: cut, and tell titles that share the cut part apart by a
    // short hash of the whole title. The result is short enough to come
    // back unchanged, so the page name of a page name is itself.
    const QString tag = "~" + QString::fromLatin1(
        QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    QString cut = whole.left(maxLength - tag.size());
    while (!cut.isEmpty()
           && (cut.toUtf8().size() + tag.size() > maxBytes || QChar(cut.back()).isHighSurrogate()))
        cut.chop(1);
    return cut.trimmed() + tag;
}

} // namespace

QString reportPageName(const QString &title)
{
    return boundedName(title, kPageNameLength, kPageNameBytes);
}

QString fileNameWithSuffix(const QString &name, const QString &suffix)
{
    // as long as a page name with its ".html" may be
    return boundedName(name, kPageNameLength + 5 - suffix.size(),
                       kPageNameBytes + 5 - suffix.toUtf8().size())
           + suffix;
}

namespace {

// The pages a read-only copy makes (reports that only show): a folder of
// this process's own, removed when it ends.
QString ownPagesFolder()
{
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> dir;
    QMutexLocker lock(&mutex);
    if (!dir || !dir->isValid())
        dir.reset(new QTemporaryDir(QDir::tempPath() + "/lorva-pages-XXXXXX"));
    return dir->isValid() ? dir->path() : QString();
}

} // namespace

QString reportPageWritePath(const QString &title)
{
    const QString own = workingDirectoryReadOnly() ? ownPagesFolder() : QString();
    return pathInFolder(own.isEmpty() ? Lorva_PATH + "html" : own, reportPageName(title) + ".html");
}

QString reportPagePath(const QString &title)
{
    const QString name = reportPageName(title) + ".html";
    if (workingDirectoryReadOnly()) {
        const QString own = pathInFolder(ownPagesFolder(), name);
        if (QFileInfo::exists(own))
            return own;
    }
    return pathInFolder(Lorva_PATH + "html", name);
}

namespace {

// The page up to its body: title, captions, style and, in modes 0 and 1,
// the main table's start (reads pNameRas: the windows' thread).
QString pageHead(const QString &title, const QString &period, int mode, const QString &stamp)
{
    const QString safeTitle = HtmlEsc(title);
    QString page;
    page += "<html><head><title>" + safeTitle + "</title>\n";
    // no "qrichtext" marker: in that mode the viewer ignores white-space
    // rules, and number cells must not wrap
    page += "<meta http-equiv='Content-Type' content='text/html; charset=UTF-8' />";
    page += "<style type='text/css'>p, li { white-space: pre-wrap; } </style></head><body>\n";
    page += QString::fromUtf8("<caption><h1 align = 'center'>Программа расчета потерь "
                              "электроэнергии в радиальных сетях 0,4 - 20 кВ ЛОРВА-10</h1>\n");
    page += "<caption><h2 align = 'center'>" + safeTitle + " ("
            + (stamp.isNull() ? nowStamp() : stamp) + ")</h2>\n";
    if (!period.isEmpty())
        page += QString::fromUtf8("<caption><h2 align = 'center'>Расчетный период: ")
                + HtmlEsc(period) + "</h2>\n";
    if (!pNameRas.isEmpty()) {
        page += QString::fromUtf8("<caption><h3 align = 'left'> Объект:");
        for (const QString &name : qAsConst(pNameRas))
            page += " " + HtmlEsc(name);
        page += "</h3>\n";
    }
    page += kBodyStyle;
    if (mode == 0 || mode == 1)
        page += pageTableStart();
    return page;
}

// Body characters from which the pieces of a page's body are marked on
// several threads at once.
constexpr qint64 kMarkedOnThreads = 1 << 18;

// The body's pieces marked (number cells kept from wrapping) one by one
// while each closes the cells it starts (no copy of the whole body), a
// large body's in runs on several threads at once (the first telling the
// waiting window); the rest joined and marked whole. Each run goes through
// finish on the thread that marked it; the runs in order.
template <class Finish>
auto markedRuns(const QStringList &body, Finish finish)
    -> std::vector<std::invoke_result_t<Finish, QString &&>>
{
    qint64 size = 0;
    for (const QString &piece : body)
        size += piece.size();
    int k = 0;
    while (k < body.size() && cellsClosedIn(body[k]))
        ++k;
    const int jobs = size >= kMarkedOnThreads ? std::min(largeFileThreads(), k) : 1;
    // runs of pieces of about equal size
    std::vector<int> firsts{0};
    std::vector<qint64> ats{0};
    qint64 at = 0;
    for (int i = 0; i < k; ++i) {
        at += body[i].size();
        if (int(firsts.size()) < jobs && at * jobs >= size * qint64(firsts.size())) {
            firsts.push_back(i + 1);
            ats.push_back(at);
        }
    }
    firsts.push_back(k);
    const int runs = int(firsts.size()) - 1;
    std::vector<std::invoke_result_t<Finish, QString &&>> marked(size_t(runs + (k < body.size())));
    auto mark = [&](int j) {
        QString out;
        const qint64 runSize = (j + 1 < int(ats.size()) ? ats[size_t(j) + 1] : at) - ats[size_t(j)];
        out.reserve(int(std::min<qint64>(runSize + runSize / 8 + 32, INT_MAX / 2)));
        int done = 0;
        qint64 from = ats[size_t(j)];
        for (int i = firsts[size_t(j)]; i < firsts[size_t(j) + 1]; ++i) {
            appendNumberCellsNoWrap(out, body[i], &done, from, size, j == 0);
            from += body[i].size();
        }
        marked[size_t(j)] = finish(std::move(out));
    };
    if (runs == 1)
        mark(0);
    else
        runOnThreads(runs, mark);
    if (k < body.size()) {
        QString rest;
        int done = 0;
        appendNumberCellsNoWrap(rest, body.mid(k).join(QString()), &done, at, size);
        marked.back() = finish(std::move(rest));
    }
    return marked;
}

// The page: its head, the runs of its marked body (each freed once
// appended) and its end.
template <class Text>
Text joinPage(Text page, std::vector<Text> &runs)
{
    qint64 size = page.size() + 32;
    for (const Text &run : runs)
        size += run.size();
    page.reserve(int(std::min<qint64>(size, INT_MAX / 2)));
    for (Text &run : runs) {
        page += run;
        run = Text();
    }
    page += "</body></html>\n";
    return page;
}

// The whole page from its head and body (any thread): number cells kept
// from wrapping, long tables cut.
QString pageText(QString head, const QStringList &body, int maxTableRows)
{
    std::vector<QString> runs = markedRuns(body, [](QString &&run) { return std::move(run); });
    const QString page = joinPage(std::move(head), runs);
    return maxTableRows > 0 ? splitLongTables(page, maxTableRows) : page;
}

// The same page as UTF-8 (long tables not cut), each run converted on the
// thread that marked it.
QByteArray pageBytes(const QString &head, const QStringList &body)
{
    // a character of two halves across two pieces is converted whole
    for (const QString &piece : body)
        if (!piece.isEmpty() && piece.back().isHighSurrogate())
            return pageText(head, body, 0).toUtf8();
    std::vector<QByteArray> runs = markedRuns(body, [](QString &&run) {
        const QByteArray bytes = run.toUtf8();
        run = QString();
        return bytes;
    });
    return joinPage(head.toUtf8(), runs);
}

} // namespace

QString reportPageText(const QString &title, const QString &period, const QStringList &body,
                       int mode, int maxTableRows, const QString &stamp)
{
    return pageText(pageHead(title, period, mode, stamp), body, maxTableRows);
}

QString pageTableStart()
{
    return QString::fromLatin1(kTableStart) + "<tr>";
}

struct PageOnThread::Job
{
    explicit Job(ThreadGroup *threads) : relay([threads] { threads->wakeUp(); }) {}
    QString title;
    QString path;
    int mode = 0;
    bool refused = false;  // the command could not read what it needs
    bool written = false;
    QString why;
    WaitRelay relay;  // the page's progress, passed on by finish()
};

PageOnThread::PageOnThread(QString title, QString period, int mode,
                           std::function<QStringList()> body)
    : m_Threads(std::make_unique<ThreadGroup>())
{
    m_Job = std::make_shared<Job>(m_Threads.get());
    m_Job->title = std::move(title);
    m_Job->path = reportPageWritePath(m_Job->title);
    m_Job->mode = mode;
    // no page of a command that could not read a file it needs (told once)
    m_Job->refused = !commandMayWrite();
    if (m_Job->refused)
        return;
    // the body is made, the page written and the body freed on the thread
    m_Threads->start([job = m_Job, head = pageHead(m_Job->title, period, mode, QString()),
                      body = std::move(body), caller = std::this_thread::get_id()] {
        // on the calling thread (no thread to be had) its reports are told as they come
        const WaitRelay::Attach attach(std::this_thread::get_id() != caller ? &job->relay
                                                                            : nullptr);
        const QByteArray page = splitLongTables(pageBytes(head, body()), kPageTableRows);
        job->written = writeFileAtomic(job->path, page);
        job->why = lastWriteError();
    });
}

PageOnThread::~PageOnThread() = default;  // the group waits for the job

void PageOnThread::finish()
{
    // the waiting window keeps moving meanwhile, with the page's progress
    std::function<void()> tell;
    if (WaitRelay::mayTell())
        tell = [this] { m_Job->relay.pass(); };
    m_Threads->wait(tell, kWaitJobPulseMs);
    if (m_Job->relay.fresh() && tell)
        m_Job->relay.pass();
    if (m_Job->refused)
        return;
    if (!m_Job->written) {
        ShowWarning(QString::fromUtf8("Отчет не сохранен"),
                    writeFailureText(m_Job->path, m_Job->why,
                                     QString::fromUtf8("Ошибка записи в файл ")));
        return;
    }
    if (m_Job->mode == 1 || m_Job->mode == 2)
        OpenViewer(m_Job->title, "html");  // the viewer finds the page by its title
}

void HtmlBody(QString title, QString period, QStringList body, int mode)
{
    PageOnThread page(std::move(title), std::move(period), mode,
                      [body = std::move(body)]() mutable { return std::exchange(body, {}); });
    page.finish();
}

QStringList TableHtml(int mode)
{
    QStringList h;
    h << th("Название", 1, 4) << th("Отпуск электроэнергии, тыс.квтч", 3)
      << th("Потери электроэнергии, тыс.квтч / % от отпуска в соответствующую сеть", 9);
    if (mode == 0)
        h << th("Потери<br>напряжения,<br> %", 1, 4);
    h << "</tr><tr>";
    h << th("в фидеры 3-20 кВ", 2) << th("в линии 0,4 кВ") << th("нагрузочные", 3)
      << th("холостого хода", 3) << th("всего<br>3-20 кВ", 1, 3) << th("сеть 0,4 кВ<br>(% от<br>Всего 0,4)", 1, 3)
      << th("суммарные", 1, 3);
    h << "</tr><tr>";
    h << th("Собственные/<br>Всего", 1, 2) << th("Транзит/<br>Абонентские", 1, 2)
      << th("Всего 0,4/<br>Собственные", 1, 2) << th("в линиях", 1, 2)
      << th("в трансфор-<br>маторах", 1, 2) << th("суммарные", 1, 2)
      << th("в трансфор-<br>маторах", 1, 2) << th("в изоляции<br>КЛ", 1, 2)
      << th("суммарные", 1, 2);
    h << "</tr><tr></tr>";
    return h;
}

QStringList Tab04Html()
{
    QStringList h;
    h << th("Наименование", 1, 3) << th("Тип<br>линий", 1, 3) << th("Число<br>линий", 1, 3)
      << th("Суммарная длина линий, км", 3) << th("Сечение<br>голов.<br>участка<br>мм2", 1, 3)
      << th("Доля<br>потреб-<br>ления<br>1-2 опор", 1, 3)
      << th("Доля<br>насе-<br>ления,<br>%", 1, 3) << th("Коэф-т<br>запол-<br>нения", 1, 3)
      << th("Коэф-т<br>реак-<br>тивной<br>нагрузки", 1, 3)
      << th("Плот-<br>ность<br>тока,<br>А/мм²", 1, 3) << th("Отпуск в<br>сеть,<br>тыс.кВт.ч", 1, 3)
      << th("Потери электроэнергии", 4) << th("Потери<br>напря-<br>жения в<br>сети, %", 1, 3);
    h << "</tr><tr>";
    h << th("магис-<br>трали", 1, 2) << th("3 фазных<br>ответв-<br>лений", 1, 2)
      << th("1 фазных<br>ответв-<br>лений", 1, 2) << th("тыс.кВтч", 3) << th("Всего,<br>% от<br>отпуска в<br>эти линии", 1, 2);
    h << "</tr><tr>";
    h << th("Всего") << th("в т.ч 3ф") << th("в т.ч 1ф");
    h << "</tr>";
    return h;
}

QStringList TabParHtml(int mode)
{
    QStringList h;
    h << "<caption><h2>Обобщенные параметры трансформаторов и линий</h2></caption>\n";
    h << kBodyStyle << kTableStart << "<tr>";
    h << th("Название фидера", 1, 4) << th("Количество<br>трансформаторов", 2, 3)
      << th("Мощность<br>трансформаторов,<br>кВА", 2, 3);
    if (mode == 0)
        h << th("Сечение<br>головного<br>участка/<br>Тип лини", 1, 4);
    h << th("Длина линий, км", 3) << th("В том числе:", 7);
    if (mode == 0)
        h << th("Потери<br>холостого<br>хода,<br>квт, квар", 1, 4);
    h << "</tr><tr>";
    h << th("всего", 1, 3) << th("ВЛ", 1, 3) << th("КЛ", 1, 3) << th("сечением, мм2", 6)
      << th("со<br>стальными<br>проводами", 1, 3);
    h << "</tr><tr>";
    h << th("35 и менее", 2) << th("50-70", 2) << th("95 и более", 2);
    h << "</tr><tr>";
    h << th("Всего") << th("Отключено") << th("Всего") << th("Отключено");
    h << th("ВЛ") << th("КЛ") << th("ВЛ") << th("КЛ") << th("ВЛ") << th("КЛ");
    h << "</tr>";
    return h;
}
